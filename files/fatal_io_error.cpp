/*
 * Builds the message from the path and the system's text for the code.
 */
#include "files/fatal_io_error.hpp"

namespace kelvap {

FatalIoError::FatalIoError(std::string path, int code)
    : std::runtime_error(path + ": " + SystemErrorText(code)),
      path_(std::move(path)),
      code_(code) {}

}  // namespace kelvap
