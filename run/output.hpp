#pragma once
// Where the run's text goes: the screen, the output file of "-o", and the log of "-log".

#include <string>
#include <string_view>

#include "files/byte_file.hpp"

namespace kelvap {

// A text file written through a buffer; lines end in CR LF. Errors throw FatalIoError.
class TextFile {
 public:
  ~TextFile();
  [[nodiscard]] int Open(const std::string& path, ByteFile::Mode mode,
                         ByteFile::Links links = ByteFile::Links::kFollow);
  bool IsOpen() const { return file_.IsOpen(); }
  void Write(std::string_view text);
  void Line(std::string_view text);  // text and CR LF
  void Close();

 private:
  void Flush();
  ByteFile file_;
  std::string buffer_;
};

struct Output {
  bool to_file = false;  // the output file is open
  TextFile file;
  bool log_header_done = false;
  bool log_failure_told = false;  // a log that cannot be written is reported once
  int progress_row = 1;
};

// The rule line of the output file and the log: 78 "-".
inline constexpr std::string_view kRuleLine =
    "------------------------------------------------------------------------------";

// Splits a log entry into lines of at most 78 characters, at the last blank that fits.
[[nodiscard]] std::string WrapLogText(std::string text);

}  // namespace kelvap
