#include "run/output.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "files/fatal_io_error.hpp"
#include "naming/printable_text.hpp"
#include "run/emit.hpp"

namespace kelvap {

namespace {

constexpr std::size_t kFlushAt = 64 * 1024;

// Image and database lines carry names from the disk and the database: their control
// characters never reach the screen or the output file.
void ScreenLines(Screen& screen, const ListingText& text) {
  screen.Line(PrintableText(text.line));
  if (!text.continuation.empty()) {
    screen.Line(PrintableText(text.continuation));
  }
}

// Opens the output file or the log for appending, or creates it when nothing has that name.
// A link at the name is refused, so the run never writes to a file elsewhere; creating is
// exclusive, so a name that appears meanwhile is not emptied. Returns 0 or the error code.
int OpenForAppending(TextFile& file, const std::string& path, bool& existed) {
  existed = true;
  int code = file.Open(path, ByteFile::Mode::kAppend, ByteFile::Links::kRefuse);
  if (code == ENOENT) {
    existed = false;
    code = file.Open(path, ByteFile::Mode::kCreateExclusive, ByteFile::Links::kRefuse);
  }
  return code;
}

}  // namespace

TextFile::~TextFile() {
  // An orderly end closes the file itself; this only releases it after a fatal error.
}

int TextFile::Open(const std::string& path, ByteFile::Mode mode, ByteFile::Links links) {
  buffer_.clear();
  return file_.Open(path, mode, links);
}

void TextFile::Write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kFlushAt) {
    Flush();
  }
}

void TextFile::Line(std::string_view text) {
  buffer_.append(text);
  buffer_.append("\r\n");
  if (buffer_.size() >= kFlushAt) {
    Flush();
  }
}

void TextFile::Flush() {
  if (!buffer_.empty()) {
    file_.Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }
}

void TextFile::Close() {
  if (file_.IsOpen()) {
    Flush();
    file_.Close();
  }
}

RunOutput::RunOutput(const RunConfig& cfg, Screen& screen)
    : cmd_(cfg.cmd),
      output_path_(cfg.output_path),
      log_path_(cfg.log_path),
      gate_(screen),
      screen_(gate_) {}

void RunOutput::ImageBegun(const std::string& name) {
  if (holding_ && Held([=, this] { ImageBegun(name); })) {
    return;
  }
  screen_.Title("Kelvap - " + name);
}

bool RunOutput::OpenFile() {
  bool existed = false;
  if (const int code = OpenForAppending(file_, output_path_, existed); code != 0) {
    screen_.Error("Cannot create " + PrintableText(output_path_) + ": " + SystemErrorText(code));
    return false;
  }
  to_file_ = true;
  if (existed) {
    file_.Line("");
    file_.Line(kRuleLine);
  }
  return true;
}

void RunOutput::Write(std::string_view text) {
  if (holding_ && Held([copy = std::string(text), this] { Write(copy); })) {
    return;
  }
  screen_.Write(text);
  if (to_file_) {
    file_.Write(text);
  }
}

void RunOutput::Line(std::string_view text) {
  if (holding_ && Held([copy = std::string(text), this] { Line(copy); })) {
    return;
  }
  screen_.Line(text);
  if (to_file_) {
    file_.Line(text);
  }
}

void RunOutput::FileLines(const ListingText& text) {
  file_.Line(PrintableText(text.line));
  if (!text.continuation.empty()) {
    file_.Line(PrintableText(text.continuation));
  }
}

void RunOutput::ResizedLine(const ListingText& text) {
  if (holding_ && Held([=, this] { ResizedLine(text); })) {
    return;
  }
  if (!cmd_.Quiet || cmd_.ExtInfo) {
    ScreenLines(screen_, text);
  }
  if (to_file_ && (cmd_.ExtInfo || !cmd_.QuietFile)) {
    FileLines(text);
  }
}

void RunOutput::ImageLine(const ListingText& text) {
  if (holding_ && Held([=, this] { ImageLine(text); })) {
    return;
  }
  // Quiet, the screen shows only the progress row of a terminal (run/progress_row.hpp).
  if (!cmd_.Quiet || cmd_.DbaseMode) {
    ScreenLines(screen_, text);
  }
  if (to_file_ && !cmd_.QuietFile) {
    FileLines(text);
  }
}

void RunOutput::ImageNote(const std::string& text) {
  if (holding_ && Held([=, this] { ImageNote(text); })) {
    return;
  }
  if (!cmd_.Quiet) {
    screen_.Line(PrintableText(text));
  }
  if (to_file_ && !cmd_.QuietFile) {
    file_.Line(PrintableText(text));
  }
}

void RunOutput::ExtendedInfo(const ListingText& image, const ListingText& db,
                             const std::vector<std::string>& notes) {
  if (holding_ && Held([=, this] { ExtendedInfo(image, db, notes); })) {
    return;
  }
  if (cmd_.Quiet) {
    ScreenLines(screen_, image);
  }
  if (to_file_ && cmd_.QuietFile) {
    FileLines(image);
  }
  ScreenLines(screen_, db);
  for (const std::string& note : notes) {
    screen_.Line(note);
  }
  screen_.Write(screen_.LineEnd());
  if (to_file_) {
    FileLines(db);
    for (const std::string& note : notes) {
      file_.Line(note);
    }
    if (!cmd_.Quiet) {
      file_.Line("");
    }
  }
}

// Appends `text` to the log, after the run's date header; a log that cannot be opened loses
// this entry only.
void RunOutput::WriteLogEntry(const std::string& text) {
  TextFile log;
  bool existed = false;
  if (const int code = OpenForAppending(log, log_path_, existed); code != 0) {
    // The entry is lost; the user hears why once, and the next entry tries again.
    if (!log_failure_told_) {
      screen_.Error("cannot write the log " + PrintableText(log_path_) + ": " +
                    SystemErrorText(code));
      log_failure_told_ = true;
    }
    return;
  }
  if (!log_header_done_) {
    std::time_t now = std::time(nullptr);
    // One thread only: the shared result of localtime is safe here and portable.
    const std::tm local = *std::localtime(&now);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d - %02d:%02d:%02d", local.tm_mon + 1,
                  local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    log.Line(kRuleLine);
    log.Line(stamp);
    log.Line(kRuleLine);
    log_header_done_ = true;
  }
  log.Write(WrapLogText(PrintableText(text)));
  log.Close();
}

void RunOutput::Failure(const std::string& text) {
  if (holding_ && Held([=, this] { Failure(text); })) {
    return;
  }
  ++failures_;
  const std::string printable = PrintableText(text);
  for (const auto& sink : sinks_) {
    sink->Failure(text);
  }
  screen_.Error(printable);
  if (cmd_.Log) {
    WriteLogEntry(printable);
  }
}

void RunOutput::Summary(const Counters& counters, const ChangePlaces& places, Wording wording,
                        long long elapsed_seconds) {
  for (const auto& sink : sinks_) {
    sink->Summary(counters, elapsed_seconds);
  }
  screen_.Write(SummaryText(counters, places, wording, elapsed_seconds, screen_.LineEnd()));
  if (to_file_ && !cmd_.DbaseMode) {
    file_.Write(SummaryText(counters, places, wording, elapsed_seconds, "\r\n"));
  }
  if (to_file_) {
    file_.Close();
  }
}

std::string WrapLogText(std::string text) {
  std::string out;
  while (text.size() > 78) {
    // The highest position from 78 down to 1 that holds a blank, counted from 1.
    std::size_t p = text.rfind(' ', 77);
    if (p != std::string::npos) {
      out.append(text, 0, p);
      text.erase(0, p + 1);
    } else {
      out.append(text, 0, 78);
      text.erase(0, 78);
    }
    out.append("\r\n");
  }
  out.append(text);
  out.append("\r\n");
  return out;
}

}  // namespace kelvap
