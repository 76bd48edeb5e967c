#pragma once
// Where the database and the configuration are kept: KELVAP_HOME when it is set, else the
// program's directory, else (an installed program whose directory the user cannot write) the
// user's data directory.

#include <string>

namespace kelvap {

struct DataHome {
  std::string dir;        // absolute, ending in the separator
  std::string why;        // for --version: why this directory
  bool user_dir = false;  // the user's data directory, created when missing
};

// The choice itself. `kelvap_home` is the variable's value (empty when unset);
// `user_data_dir` is the user's data directory, empty when unknown, and gets "kelvap" appended.
[[nodiscard]] DataHome ChooseDataHome(const std::string& kelvap_home,
                                      const std::string& program_dir, bool program_dir_writable,
                                      const std::string& user_data_dir);

// The choice for this process, from its environment and its program directory. Nothing is
// created.
[[nodiscard]] DataHome FindDataHome();

}  // namespace kelvap
