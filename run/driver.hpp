#pragma once
// The program's entry point: start-up, the pass over the path list, the closing summary.

#include <string>
#include <vector>

namespace kelvap {

// Runs Kelvap with the arguments (without the program name); returns the exit code:
// 0 on every orderly end, 2 after a fatal I/O error.
int RunKelvap(const std::vector<std::string>& args);

}  // namespace kelvap
