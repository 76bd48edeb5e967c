#pragma once
// An I/O failure that no operation handles itself: it ends the run with one report.

#include <stdexcept>
#include <string>

namespace kelvap {

class FatalIoError : public std::runtime_error {
 public:
  // `path` names the file, `code` is the system's error number (errno).
  FatalIoError(std::string path, int code);
  const std::string& path() const { return path_; }
  int code() const { return code_; }

 private:
  std::string path_;
  int code_;
};

// A file the run depends on that it cannot use at all (a database that is a directory, or
// larger than any real one). It ends the run like an I/O error; the message names the file.
class UnusableFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system's text for an error number.
std::string SystemErrorText(int code);

}  // namespace kelvap
