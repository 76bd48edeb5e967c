#pragma once
// The program's entry point: start-up, the pass over the path list, the closing summary.

namespace kelvap {

// Runs Kelvap with main's arguments; returns the exit code: 0 on every orderly end, 2 after a
// fatal error. No exception leaves it: an I/O error, an unusable data file, memory running out
// or any other failure ends the run with one report on standard error.
int RunKelvap(int argc, char** argv);

}  // namespace kelvap
