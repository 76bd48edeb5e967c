#pragma once
// "kelvap.cfg": directory names and switches a user sets once. Read at start-up, or written
// with the built-in defaults when it does not exist; every directory is then made absolute.

#include <string>
#include <string_view>

namespace kelvap {

struct Settings {
  // Directories: relative in the file; absolute and ending in the separator after ResolveDirs.
  std::string DIR_BASE;
  std::string DIR_ASIA = "Asia/";
  std::string DIR_BACKUP = "Backup/";
  std::string DIR_BAD = "Bad/";
  std::string DIR_DUPLICATES = "Dupes/";
  std::string DIR_EUROPE = "Europe/";
  std::string DIR_GAMEHACKS = "Game Hacks/";
  std::string DIR_HACKED = "Hacked/";
  std::string DIR_JAPAN = "Japan/";
  std::string DIR_MAPHACKS = "Mapper Hacks/";
  std::string DIR_NORTHAMERICA = "North America/";
  std::string DIR_OTHER = "Other/";
  std::string DIR_PC10 = "Playchoice 10/";
  std::string DIR_PD = "PD/";
  std::string DIR_PIRATE = "Pirate/";
  std::string DIR_TRANS = "Translated/";
  std::string DIR_UNKNOWN = "Unknown/";
  std::string DIR_VS = "VS Unisystem/";
  std::string DIR_REPAIR = "Repair/";  // no key
  std::string DIR_FIXFILES = "fixfiles/";
  std::string DIR_SAVESTATES;
  std::string DIR_PATCHES;

  bool MOVE_BAD = true;
  bool MOVE_HACKED = true;
  bool MOVE_PIRATE = true;
  bool SORT_TRANS = true;
  bool SORT_UNLICENSED = false;
  bool MISSING_BAD = false;
  bool MISSING_HACKED = true;
  bool MISSING_PIRATE = true;
  bool SMGH = false;
  bool SMTR = false;
  std::string FILE_MISSING = "nes_miss.txt";
  bool SHORT_NAMES = false;
  bool JOLIET = false;
  bool TAG_UNLICENSED = true;
  std::string PARAM_MISSING;  // upper case, at most 10 letters
  std::string PARAM_REN;
  bool NO_BACKUP = false;
  // How many journals of changing runs are kept (the oldest removed first).
  std::string JOURNALS = "20";

  // Address shown by the missing-patches screen.
  std::string FIXFILES_URL = "https://kelvap.example.org/fixfiles/";
};

// Reads `config_dir` + "kelvap.cfg", or writes the default file there when nothing has that
// name; then ResolveDirs against `data_dir`. A file that exists but cannot be read (a link at the
// name included), and a default file that cannot be created, throw FatalIoError before anything
// else is done.
// A `base` given (--base) stands for DIR_BASE; a relative one is taken against the start
// directory.
void LoadConfig(Settings& settings, const std::string& config_dir, const std::string& data_dir,
                const std::string& start_dir, const std::string& base = {});
// Applies the lines of a configuration text (CR LF or LF) to `settings`.
void ParseConfig(Settings& settings, std::string_view text);
// The 41 lines of a new file, each ended by CR LF.
[[nodiscard]] std::string DefaultConfigText(const Settings& settings);
// Makes every directory absolute: relative ones against `data_dir` (a "." in front: against the
// start directory), an empty DIR_BASE the start directory.
void ResolveDirs(Settings& settings, const std::string& data_dir, const std::string& start_dir);

[[nodiscard]] bool IsTrue(std::string_view value);
[[nodiscard]] std::string StripComments(std::string line);
[[nodiscard]] std::string TrimQuotes(std::string_view text, bool unquote);

}  // namespace kelvap
