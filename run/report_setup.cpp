/*
 * Decides from the long options where the JSON report goes and whether the terminal gets a
 * progress row, and attaches both to the run's output.
 */
#include "run/report_setup.hpp"

#include <memory>

#include "run/json_report.hpp"
#include "run/progress_row.hpp"

namespace kelvap {

bool JsonOnStandardOutput(const LongOptions& options) {
  // An empty file name or "-" both mean standard output.
  return options.Json && (options.JsonFile.empty() || options.JsonFile == "-");
}

std::string AttachReports(RunOutput& out, const LongOptions& options, Screen& terminal,
                          FileSystem& disk, bool preview) {
  if (JsonOnStandardOutput(options)) {
    // The listing must leave standard output before the report takes it, or the two streams would
    // mix.
    out.LeaveStandardOutput();
    out.AddSink(std::make_unique<JsonReport>(terminal, preview));
  } else if (options.Json) {
    auto report = std::make_unique<JsonReport>(disk, options.JsonFile, preview);
    if (std::string error = report->Open(); !error.empty()) {
      return error;
    }
    out.AddSink(std::move(report));
  }
  // A row on standard output would corrupt JSON written there.
  if (!JsonOnStandardOutput(options) && terminal.Interactive()) {
    out.ShowProgress(std::make_unique<ProgressRow>(terminal, SteadySeconds));
  }
  return "";
}

}  // namespace kelvap
