// Error texts on POSIX: the C library's message for the error number.

#include <cstring>

#include "files/fatal_io_error.hpp"

namespace kelvap {

std::string SystemErrorText(int code) { return std::strerror(code); }

}  // namespace kelvap
