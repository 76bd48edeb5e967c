#include "run/emit.hpp"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "console/terminal.hpp"
#include "files/fatal_io_error.hpp"
#include "files/path_list.hpp"
#include "naming/name_conversion.hpp"
#include "naming/printable_text.hpp"

namespace kelvap {

namespace {

// The progress row moves only while it is above the bottom rows of a 25-row screen.
constexpr int kLastProgressRow = 24;

// Image and database lines carry names from the disk and the database: their control
// characters never reach the screen or the output file.
void ScreenEmit(const std::string& line, const std::string& continuation) {
  ScreenLine(PrintableText(line));
  if (!continuation.empty()) {
    ScreenLine(PrintableText(continuation));
  }
}

void FileEmit(RunState& rs, const std::string& line, const std::string& continuation) {
  rs.out.file.Line(PrintableText(line));
  if (!continuation.empty()) {
    rs.out.file.Line(PrintableText(continuation));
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

void Screen(std::string_view text) { console::Write(text); }

void ScreenLine(std::string_view text) {
  console::Write(text);
  console::Write(console::LineEnd());
}

void BothWrite(RunState& rs, std::string_view text) {
  Screen(text);
  if (rs.out.to_file) {
    rs.out.file.Write(text);
  }
}

void BothLine(RunState& rs, std::string_view text) {
  ScreenLine(text);
  if (rs.out.to_file) {
    rs.out.file.Line(text);
  }
}

bool OpenOutFile(RunState& rs) {
  const std::string& path = rs.cfg.output_path;
  bool existed = false;
  if (const int code = OpenForAppending(rs.out.file, path, existed); code != 0) {
    console::WriteError("Cannot create " + PrintableText(path) + ": " + SystemErrorText(code));
    return false;
  }
  rs.out.to_file = true;
  if (existed) {
    rs.out.file.Line("");
    rs.out.file.Line(kRuleLine);
  }
  return true;
}

void EmitResizedLine(RunState& rs, const std::string& line, const std::string& continuation) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  if (!cmd.Quiet || cmd.ExtInfo) {
    if (cmd.Quiet) {
      console::CursorTo(1, rs.out.progress_row);
    }
    ScreenEmit(line, continuation);
    if (cmd.Quiet) {
      if (rs.out.progress_row == kLastProgressRow) {
        Screen(console::LineEnd());
      } else if (rs.out.progress_row < kLastProgressRow) {
        rs.out.progress_row = console::CursorRow();
      }
    }
  }
  if (rs.out.to_file && (cmd.ExtInfo || !cmd.QuietFile)) {
    FileEmit(rs, line, continuation);
  }
}

void EmitImageLine(RunState& rs, const std::string& line, const std::string& continuation) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  if (cmd.Quiet && !cmd.DbaseMode) {
    // The progress row is rewritten in place on a terminal; redirected, it would be a line per
    // image.
    if (console::Interactive()) {
      console::CursorTo(1, rs.out.progress_row);
      ScreenLine(std::to_string(rs.counters.Scanned) + " ROMs scanned.");
    }
  } else {
    ScreenEmit(line, continuation);
  }
  if (rs.out.to_file && !cmd.QuietFile) {
    FileEmit(rs, line, continuation);
  }
}

void EmitExtendedInfo(RunState& rs, const std::string& line, const std::string& continuation,
                      const std::string& db_line, const std::string& db_continuation,
                      const std::vector<std::string>& notes) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  if (cmd.Quiet) {
    console::CursorTo(1, rs.out.progress_row);
    ScreenEmit(line, continuation);
  }
  if (rs.out.to_file && cmd.QuietFile) {
    FileEmit(rs, line, continuation);
  }
  ScreenEmit(db_line, db_continuation);
  for (const std::string& note : notes) {
    ScreenLine(note);
  }
  Screen(console::LineEnd());
  if (cmd.Quiet && rs.out.progress_row < kLastProgressRow) {
    rs.out.progress_row = console::CursorRow() - 1;
  }
  if (rs.out.to_file) {
    FileEmit(rs, db_line, db_continuation);
    for (const std::string& note : notes) {
      rs.out.file.Line(note);
    }
    if (!cmd.Quiet) {
      rs.out.file.Line("");
    }
  }
}

void WriteLogEntry(RunState& rs, const std::string& text) {
  TextFile log;
  bool existed = false;
  if (const int code = OpenForAppending(log, rs.cfg.log_path, existed); code != 0) {
    // The entry is lost; the user hears why once, and the next entry tries again.
    if (!rs.out.log_failure_told) {
      console::WriteError("cannot write the log " + PrintableText(rs.cfg.log_path) + ": " +
                          SystemErrorText(code));
      rs.out.log_failure_told = true;
    }
    return;
  }
  if (!rs.out.log_header_done) {
    std::time_t now = std::time(nullptr);
    // One thread only: the shared result of localtime is safe here and portable.
    const std::tm local = *std::localtime(&now);
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "%02d/%02d/%04d - %02d:%02d:%02d", local.tm_mon + 1,
                  local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    log.Line(kRuleLine);
    log.Line(stamp);
    log.Line(kRuleLine);
    rs.out.log_header_done = true;
  }
  log.Write(WrapLogText(PrintableText(text)));
  log.Close();
}

void ReportFailure(RunState& rs, const std::string& text) {
  ++rs.Failures;
  const std::string printable = PrintableText(text);
  console::WriteError(printable);
  if (rs.cfg.cmd.Log) {
    WriteLogEntry(rs, printable);
  }
}

std::string SummaryText(const Counters& c, long long elapsed_seconds, std::string_view line_end) {
  std::string s;
  auto line = [&](const std::string& text) {
    s += text;
    s += line_end;
  };
  auto counted = [&](int count, const char* word, const char* tail) {
    if (count > 0) {
      line(std::to_string(count) + Plural(word, count) + tail);
    }
  };
  if (c.Found == 0) {
    line("No ROMs found");
  } else {
    line("");
    line(std::to_string(c.Found) + Plural(" ROM", c.Found) + " found");
  }
  counted(c.InDatabase, " ROM", " found in database");
  counted(c.BadChr, " ROM", " found with bad CHR banks");
  counted(c.Repaired, " ROM", " repaired");
  counted(c.Renamed, " ROM", " renamed");
  counted(c.Resized, " ROM", " resized");
  counted(c.Fixed, " Bad Dump", " fixed");
  if (c.Unsorted > 0) {
    line("Unable to sort " + std::to_string(c.Unsorted) + Plural(" ROM", c.Unsorted));
  }
  if (c.Stopped) {
    line("Stopped after " + std::to_string(c.Images) + Plural(" image", c.Images));
  }
  line("");
  const long long hours = elapsed_seconds / 3600;
  const long long minutes = (elapsed_seconds / 60) % 60;
  const long long seconds = elapsed_seconds % 60;
  std::string finished = "Finished in ";
  if (hours > 0) {
    finished += std::to_string(hours) + Plural(" hour", hours) + ", ";
  }
  if (minutes > 0) {
    finished += std::to_string(minutes) + Plural(" minute", minutes) + " and ";
  }
  finished += std::to_string(seconds) + Plural(" second", seconds) + ".";
  line(finished);
  return s;
}

}  // namespace kelvap
