#pragma once
// The program's entry point: start-up, the pass over the path list, the closing summary.

#include <string>
#include <vector>

#include "run/run_state.hpp"

namespace kelvap {

// The pass over the path `paths` of the command line (none: "*.nes" in the start directory) and
// the run's end: each entry's header line and images, a line on standard error for a named
// path that gave no image, the summary, the empty repair directory removed, the missing list.
// Returns the exit code: 0, 1 when something could not be handled, 130 after a stop.
[[nodiscard]] int PassOverPaths(RunState& rs, const std::vector<std::string>& paths);

// Runs Kelvap with main's arguments; returns the exit code: 0 on every orderly end, 2 after a
// fatal error. No exception leaves it: an I/O error, an unusable data file, memory running out
// or any other failure ends the run with one report on standard error.
int RunKelvap(int argc, char** argv);

}  // namespace kelvap
