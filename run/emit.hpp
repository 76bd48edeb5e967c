#pragma once
// Which lines reach the screen and the output file, the quiet-mode progress row, the log, and
// the closing summary.

#include <string>
#include <string_view>
#include <vector>

#include "run/run_state.hpp"

namespace kelvap {

// Screen only.
void Screen(std::string_view text);
void ScreenLine(std::string_view text);
// Screen always; the output file when it is open.
void BothWrite(RunState& rs, std::string_view text);
void BothLine(RunState& rs, std::string_view text);

// Opens the output file in the start directory (appending to an existing one after an empty
// line and the rule line). False when it can neither be appended to nor created, which is
// reported on standard error.
[[nodiscard]] bool OpenOutFile(RunState& rs);

void EmitResizedLine(RunState& rs, const std::string& line, const std::string& continuation);
void EmitImageLine(RunState& rs, const std::string& line, const std::string& continuation);
// The image's line (quiet mode), the database's line, then `notes`, each a line of its own.
void EmitExtendedInfo(RunState& rs, const std::string& line, const std::string& continuation,
                      const std::string& db_line, const std::string& db_continuation,
                      const std::vector<std::string>& notes);

// Appends `text` to the log, after the run's date header; a log that cannot be opened loses
// this entry only.
void WriteLogEntry(RunState& rs, const std::string& text);

// Something the run could not handle (an image, a path, a list): `text` goes to standard error
// as one line and, with -log, into the log; the run then ends with exit code 1.
void ReportFailure(RunState& rs, const std::string& text);

// The closing lines: counters and "Finished in ...".
[[nodiscard]] std::string SummaryText(const Counters& c, long long elapsed_seconds,
                                      std::string_view line_end);

}  // namespace kelvap
