#pragma once
// Where the database, the fix files and the configuration are kept. KELVAP_HOME names one
// directory for all of them. Files found beside the program (a portable layout, or a user of an
// older version) keep being used there. Otherwise the platform's habit holds: on Windows the
// program's own directory when it can be written, else the user's data directory; elsewhere
// the user's data directory for the database and fix files ($XDG_DATA_HOME/kelvap) and the
// user's configuration directory for kelvap.cfg ($XDG_CONFIG_HOME/kelvap).

#include <string>

namespace kelvap {

struct DataHome {
  std::string data_dir;    // database and fix files; absolute, ending in the separator
  std::string config_dir;  // kelvap.cfg; likewise
  std::string why;         // for --version: why these directories
  bool make_dirs = false;  // the user's directories, created when first needed
};

// What the choice depends on.
struct HomeFacts {
  std::string kelvap_home;            // the variable's value; empty when unset
  std::string program_dir;            // ending in the separator
  bool program_dir_writable = false;
  bool files_beside_program = false;  // nesdbase.dat or kelvap.cfg is already there
  std::string user_data_dir;          // the user's directories, empty when unknown; each gets
  std::string user_config_dir;        // "kelvap" appended
  bool program_dir_first = false;     // the platform keeps a tool's files beside it
};

[[nodiscard]] DataHome ChooseDataHome(const HomeFacts& facts);

// The choice for this process, from its environment and its program directory. Nothing is
// created.
[[nodiscard]] DataHome FindDataHome();

}  // namespace kelvap
