#pragma once
// The report of "--json": JSON Lines, one object for each listed image, then one summary
// object. Each image's object holds its facts and the changes made to it (or, in a preview,
// planned) with their destinations; the summary holds the counters and the run's own changes
// and failures. Strings are valid UTF-8: where a path or name holds bytes that are not, they are
// shown replaced by U+FFFD and given whole, as hexadecimal, in a field of the same name with
// "_bytes" appended.

#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.hpp"
#include "run/report_sink.hpp"
#include "run/screen.hpp"

namespace kelvap {

class JsonReport final : public ReportSink {
 public:
  // Lines go to standard output through `screen`.
  JsonReport(Screen& screen, bool preview);
  // Lines go to a new content of `path`, put in place whole at the end of the run (a run cut
  // short by a fatal error leaves the file as it was). It is written on `disk`, the real disk
  // also in a preview: the report is the preview's own output.
  JsonReport(FileSystem& disk, std::string path, bool preview);
  ~JsonReport() override;
  JsonReport(const JsonReport&) = delete;
  JsonReport& operator=(const JsonReport&) = delete;

  // For a report in a file: whether it can be made there. Returns an error text, or empty.
  [[nodiscard]] std::string Open();

  void FileTaken(const std::string& path) override;
  void Action(const ActionReport& action) override;
  void Failure(const std::string& text) override;
  void ImageEnded(const ImageFacts& facts) override;
  void Summary(const Counters& counters, long long elapsed_seconds) override;
  [[nodiscard]] std::string RunEnded() override;

 private:
  struct Pending;  // what is gathered for the next line
  void WriteLine(const std::string& line);

  Screen* screen_ = nullptr;
  FileSystem* disk_ = nullptr;
  std::string path_;
  std::string lines_;  // the file's content
  bool preview_ = false;
  std::unique_ptr<Pending> pending_;
};

}  // namespace kelvap
