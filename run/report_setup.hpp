#pragma once
// The reports a run writes beside its listing, as the long options ask for them.

#include <string>

#include "files/file_system.hpp"
#include "run/output.hpp"
#include "run/screen.hpp"
#include "settings/long_options.hpp"

namespace kelvap {

// "--json" alone or "--json=-": the JSON report has standard output, and the listing does not go
// there (with -o it still goes to the output file).
[[nodiscard]] bool JsonOnStandardOutput(const LongOptions& options);

// Gives `out` the JSON report of "--json" (on standard output, or in a file written on `disk`)
// and, on a terminal whose standard output the JSON report leaves free, the progress row.
// Returns an error text when the report's file cannot be created, else empty.
[[nodiscard]] std::string AttachReports(RunOutput& out, const LongOptions& options,
                                        Screen& terminal, FileSystem& disk, bool preview);

}  // namespace kelvap
