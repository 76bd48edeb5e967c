#pragma once
// Where the run's events go. The pipeline says once what happened (an image begun, listed or
// resized, a failure, the summary); RunOutput, the text printer, decides whether it reaches the
// screen, the output file of "-o", the log of "-log" or standard error. The same events go on to
// its sinks: the JSON report and the progress row. It reaches the terminal only through its
// Screen.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_file.hpp"
#include "reports/listing_line.hpp"
#include "run/counters.hpp"
#include "run/listing_screen.hpp"
#include "run/progress_row.hpp"
#include "run/report_sink.hpp"
#include "run/run_config.hpp"
#include "run/screen.hpp"
#include "run/summary_lines.hpp"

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

class RunOutput {
 public:
  RunOutput(const RunConfig& cfg, Screen& screen);

  // Opens the output file (appending to an existing one after an empty line and the rule line).
  // False when it can neither be appended to nor created, which is reported on standard error.
  [[nodiscard]] bool OpenFile();

  // Text of the run's own (directory lines and notes): the screen, and the output file when open.
  void Write(std::string_view text);
  void Line(std::string_view text);

  // An image passed its filters and is about to be judged: the window title names it.
  void ImageBegun(const std::string& name);
  // The listing line of an image before it was resized.
  void ResizedLine(const ListingText& text);
  // The listing line of an image; quiet, the screen shows the progress row instead.
  void ImageLine(const ListingText& text);
  // A line under the image's listing line, where that line is shown.
  void ImageNote(const std::string& text);
  // Under an image whose name or header is not right: the image's line (quiet mode), the
  // database's line, then `notes`, each a line of its own.
  void ExtendedInfo(const ListingText& image, const ListingText& db,
                    const std::vector<std::string>& notes);

  // Something the run could not handle (an image, a path, a list): one line on standard error
  // and, with -log, in the log; the run then ends with exit code 1.
  void Failure(const std::string& text);
  [[nodiscard]] int Failures() const { return failures_; }

  // Asked before each image: a stop key or signal, or nobody reading standard output.
  [[nodiscard]] bool StopAsked() { return screen_.StopAsked(); }
  // Nobody reads standard output any more: the image before was the last.
  [[nodiscard]] bool ReaderLeft() { return screen_.ReaderLeft(); }

  // The closing summary on the screen and in the output file; the output file is closed.
  void Summary(const Counters& counters, const ChangePlaces& places, Wording wording,
               long long elapsed_seconds);

  // The reports beside the listing (run/report_sink.hpp) get the events above and these.
  void AddSink(std::unique_ptr<ReportSink> sink);
  // A report or progress row is attached: it is told each file's facts, its size among them.
  [[nodiscard]] bool HasReports() const { return !sinks_.empty(); }
  // The progress row of a terminal, cleared before anything of the listing is written.
  void ShowProgress(std::unique_ptr<ProgressRow> row);
  [[nodiscard]] bool ShowsProgress() const { return shows_progress_; }
  // Standard output belongs to the JSON report: the listing is not written there.
  void LeaveStandardOutput() { gate_.DropText(); }
  void PassBegun(int files);
  void FileTaken(const std::string& path);
  void Action(const ActionReport& action);
  void ImageEnded(const ImageFacts& facts);
  // The last event: the reports are put in place; one that cannot be is a failure.
  void RunEnded();

  // From Hold on, the events of the pass wait, in their order and among the steps given to
  // InTurn, until Release delivers them and runs those steps: the changes of a batch of images
  // are made at its end, and what is printed of them stays in its place.
  void Hold() { holding_ = true; }
  [[nodiscard]] bool Holding() const { return holding_; }
  // Runs `step` now, or, while held, in its turn.
  void InTurn(std::function<void()> step);
  // Ends holding: delivers the held events and runs the held steps, in their order. A step that
  // throws ends the delivery; what was held after it is dropped.
  void Release();

 private:
  // Keeps the event `deliver` for later while held. Callers test holding_ first, so that an
  // event delivered at once copies nothing into a closure.
  bool Held(std::function<void()> deliver);

  void FileLines(const ListingText& text);
  void WriteLogEntry(const std::string& text);

  const TNesCmdLine& cmd_;
  const std::string& output_path_;
  const std::string& log_path_;
  ListingScreen gate_;  // the terminal as the listing may use it
  Screen& screen_;
  std::vector<std::unique_ptr<ReportSink>> sinks_;
  bool shows_progress_ = false;
  TextFile file_;
  bool to_file_ = false;  // the output file is open
  bool log_header_done_ = false;
  bool log_failure_told_ = false;  // a log that cannot be written is reported once
  int failures_ = 0;
  bool holding_ = false;
  std::vector<std::function<void()>> held_;
};

// The rule line of the output file and the log: 78 "-".
inline constexpr std::string_view kRuleLine =
    "------------------------------------------------------------------------------";

// Splits a log entry into lines of at most 78 characters, at the last blank that fits.
[[nodiscard]] std::string WrapLogText(std::string text);

}  // namespace kelvap
