// End-to-end: what a careless port to another platform gets wrong: names outside the system's
// 8-bit code page, and where the data files go when KELVAP_HOME is not set.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

class Platform : public CollectionTest {};

// The UTF-8 bytes of a name, as the program prints it.
std::string Bytes(std::u8string_view name) { return std::string(name.begin(), name.end()); }

TEST_F(Platform, NamesOutsideTheAnsiCodePageAreListedAndCounted) {
  const std::u8string names[] = {u8"Caf\u00e9 (E).nes", u8"\u30c9\u30e9\u30b4\u30f3 (J).nes",
                                 u8"plain.nes"};
  for (const std::u8string& name : names) {
    WriteFile(start_ / fs::path(name), MakeImage({}));
  }
  const RunResult r = Run({"*.nes"});
  for (const std::u8string& name : names) {
    EXPECT_NE(std::string::npos, r.out.find(Bytes(name))) << r.out;
  }
  EXPECT_TRUE(HasLine(r.out, "3 ROMs found")) << r.out;
  // A rename keeps every character.
  Database({Record("\xe3\x83\x89\xe3\x83\xa9\xe3\x82\xb4\xe3\x83\xb3 Quest", MakeImage({}), "J")});
  Run({"-c", "-ren", Bytes(names[0])});
  EXPECT_FALSE(fs::exists(start_ / fs::path(names[0])));
  int renamed = 0;
  for (const auto& entry : fs::directory_iterator(start_)) {
    renamed += entry.path().filename().u8string().starts_with(u8"\u30c9\u30e9\u30b4\u30f3 Quest");
  }
  EXPECT_EQ(1, renamed);
}

// Without KELVAP_HOME the configuration lies where the platform keeps a tool's files: beside a
// program whose directory can be written on Windows, in the user's configuration directory
// elsewhere; never in the current directory or the root of its drive. Files already beside the
// program keep being used there.
TEST_F(Platform, DataFilesLieWhereThePlatformKeepsThem) {
  const fs::path program_dir = tmp_.path() / "program";
  fs::create_directories(program_dir);
  const fs::path binary = program_dir / fs::path(KelvapBinary()).filename();
  fs::copy_file(KelvapBinary(), binary);
  File("a.nes", MakeImage({}));
  // The user's directories, where the platform has them.
  const fs::path data = tmp_.path() / "data";
  const fs::path config = tmp_.path() / "config";
  std::vector<std::string> env;
  if (!OnWindows()) {
    env = {"env", "XDG_DATA_HOME=" + data.string(), "XDG_CONFIG_HOME=" + config.string()};
  }
  const fs::path config_dir = OnWindows() ? program_dir : config / "kelvap";
  const fs::path data_dir = OnWindows() ? program_dir : data / "kelvap";
  const std::string why =
      OnWindows() ? "the program's directory" : "the user's data and configuration directories";
  // Asked before any file exists there.
  RunResult version = RunKelvap({"--version"}, start_, "", env, binary);
  EXPECT_TRUE(HasLine(version.out, "data files: " + data_dir.generic_string() + "/ (" + why + ")"))
      << version.out;
  EXPECT_TRUE(HasLine(version.out, "configuration: " + config_dir.generic_string() + "/kelvap.cfg"))
      << version.out;
  const RunResult r = RunKelvap({"-c"}, start_, "", env, binary);
  EXPECT_EQ(0, r.exit_code) << r.err;
  EXPECT_TRUE(fs::exists(config_dir / "kelvap.cfg"));
  EXPECT_NE(std::string::npos, r.err.find("there is no database (no " +
                                          (data_dir / "nesdbase.dat").generic_string()))
      << r.err;
  EXPECT_FALSE(fs::exists(data_dir / "nesdbase.dat"));
  EXPECT_FALSE(fs::exists(start_ / "kelvap.cfg"));
  EXPECT_FALSE(fs::exists(start_.root_path() / "kelvap.cfg"));
  if (!OnWindows()) {
    // A portable layout: a configuration beside the program keeps everything there.
    fs::copy_file(config_dir / "kelvap.cfg", program_dir / "kelvap.cfg");
    version = RunKelvap({"--version"}, start_, "", env, binary);
    EXPECT_TRUE(HasLine(version.out, "data files: " + program_dir.generic_string() +
                                         "/ (the program's directory, where its files already are)"))
        << version.out;
  }
}

}  // namespace
}  // namespace kelvap::test
