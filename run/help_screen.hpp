#pragma once
// The screens that end a run at start-up: usage, the two-page help, missing patches.

#include <string>

namespace kelvap {

enum class UsageMode { kUsage = 0, kHelp = 1, kNoPatches = 2 };

// Writes the banner and the text of `mode` to the screen. The help pauses twice for a key
// (at once when standard input is not a terminal). The caller then ends the run with 0.
void ShowUsage(UsageMode mode, const std::string& fixfiles_dir, const std::string& download_url);

}  // namespace kelvap
