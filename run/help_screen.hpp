#pragma once
// The screens that end a run at start-up: usage, the two-page help, missing patches.

#include <string>

#include "run/screen.hpp"

namespace kelvap {

enum class UsageMode { kUsage = 0, kHelp = 1, kNoPatches = 2 };

// Writes the banner and the text of `mode` to the screen. The help pauses twice for a key
// (not at all without an interactive terminal). False when Ctrl+C or a stop signal ended the
// help at a pause; the caller then ends the run with 130, else with 0.
[[nodiscard]] bool ShowUsage(Screen& screen, UsageMode mode, const std::string& fixfiles_dir,
                             const std::string& download_url);

// The summary of --help: usage, the single-dash options in short, then the long ones.
void ShowOptionSummary(Screen& screen);

struct VersionInfo {
  std::string build_type;  // "Release", "Debug", ...
  std::string crc_kernel;  // the CRC-32 kernel in use
  std::string data_dir;    // where the database and the fix files are kept
  std::string config_dir;  // where kelvap.cfg is kept
  std::string data_why;    // why there
};
// The lines of --version.
void ShowVersion(Screen& screen, const VersionInfo& info);

// The version of the program.
inline constexpr const char* kVersion = "1.1";

}  // namespace kelvap
