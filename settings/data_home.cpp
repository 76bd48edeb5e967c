/*
 * Picks where the database, fix files and kelvap.cfg live. FindDataHome gathers facts about the
 * process: the KELVAP_HOME variable, the program directory and whether it can be written, whether
 * nesdbase.dat or kelvap.cfg already sit there, the user's directories and the platform habit.
 * ChooseDataHome then decides from those facts alone, so tests can hand it made-up ones. The
 * checks run in a fixed priority and the first that holds wins.
 */
#include "settings/data_home.hpp"

#include <cstdlib>

#include "files/file_system.hpp"
#include "files/platform_fs.hpp"

namespace kelvap {

DataHome ChooseDataHome(const HomeFacts& facts) {
  if (!facts.kelvap_home.empty()) {
    const std::string dir = ActiveFileSystem().CanonicalDir(facts.kelvap_home);
    return {dir, dir, "KELVAP_HOME"};
  }
  const std::string& program = facts.program_dir;
  if (facts.files_beside_program) {
    return {program, program, "the program's directory, where its files already are"};
  }
  // A writable program directory counts only where the platform habitually keeps files beside the
  // program; elsewhere the user's directories win even when it can be written.
  if (facts.program_dir_first && facts.program_dir_writable) {
    return {program, program, "the program's directory"};
  }
  if (facts.user_data_dir.empty() || facts.user_config_dir.empty()) {
    return {program, program, "the program's directory: no user directory is known"};
  }
  // Windows names a program's folder as the program is named.
  const std::string name = facts.program_dir_first ? "Kelvap" : "kelvap";
  const std::string data = ActiveFileSystem().CanonicalDir(facts.user_data_dir + name);
  const std::string config = ActiveFileSystem().CanonicalDir(facts.user_config_dir + name);
  if (facts.program_dir_first) {
    // make_dirs is set only on these two results built from the user's directories.
    return {data, config, "the user's data directory: the program's directory cannot be written",
            true};
  }
  return {data, config, "the user's data and configuration directories", true};
}

DataHome FindDataHome() {
  const char* home = std::getenv("KELVAP_HOME");
  HomeFacts facts;
  facts.kelvap_home = home != nullptr ? home : "";
  facts.program_dir = ExecutableDir();
  facts.program_dir_writable = ActiveFileSystem().DirWritable(facts.program_dir);
  facts.files_beside_program = ActiveFileSystem().EntryExists(facts.program_dir + "nesdbase.dat") ||
                               ActiveFileSystem().EntryExists(facts.program_dir + "kelvap.cfg");
  facts.user_data_dir = UserDataDir();
  facts.user_config_dir = UserConfigDir();
  facts.program_dir_first = FilesBesideTheProgramByHabit();
  return ChooseDataHome(facts);
}

}  // namespace kelvap
