#include "settings/data_home.hpp"

#include <cstdlib>

#include "files/file_system.hpp"
#include "files/platform_fs.hpp"

namespace kelvap {

DataHome ChooseDataHome(const std::string& kelvap_home, const std::string& program_dir,
                        bool program_dir_writable, const std::string& user_data_dir) {
  if (!kelvap_home.empty()) {
    return {ActiveFileSystem().CanonicalDir(kelvap_home), "KELVAP_HOME"};
  }
  if (program_dir_writable || user_data_dir.empty()) {
    return {program_dir, "the program's directory"};
  }
  return {ActiveFileSystem().CanonicalDir(user_data_dir + "kelvap"),
          "the user's data directory: the program's directory cannot be written", true};
}

DataHome FindDataHome() {
  const char* home = std::getenv("KELVAP_HOME");
  const std::string program_dir = ExecutableDir();
  return ChooseDataHome(home != nullptr ? home : "", program_dir,
                        ActiveFileSystem().DirWritable(program_dir), UserDataDir());
}

}  // namespace kelvap
