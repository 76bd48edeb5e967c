#pragma once
// "kelvap --import FILE...": builds nesdbase.dat from catalogue files and reports what it did.

#include <string>
#include <vector>

#include "run/screen.hpp"

namespace kelvap {

// Reads `files`, builds the database and replaces `home_dir` + "nesdbase.dat", keeping the old
// file as "nesdbase.dat.bak". Returns 0 after a written database; 1 when nothing was written (a
// file that cannot be read or is not a usable catalogue, an empty result, a failed write), the
// cause then on the screen's standard error with the file and the line.
int RunImport(Screen& screen, const std::vector<std::string>& files, const std::string& home_dir);

}  // namespace kelvap
