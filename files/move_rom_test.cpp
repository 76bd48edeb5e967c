#include "files/move_rom.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "files/file_system.hpp"
#include "tests/scratch_mount.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::CrcText;
using test::EntryNames;
using test::Native;
using test::ReadFile;
using test::ScratchMount;
using test::TempDir;
using test::WriteFile;
namespace fs = test::fs;

// Images are told apart by the checksum of their whole content here.
MoveEnv EnvIn(const fs::path& root, std::vector<std::string>& log) {
  MoveEnv env;
  env.start_dir = root.string() + "/";
  env.current_dir = env.start_dir + "roms/";
  env.duplicates_dir = env.start_dir + "Dupes/";
  env.image_crc = [](const std::string& path) { return CrcText(ReadFile(path)); };
  env.report = [&log](const std::string& line) { log.push_back(line); };
  return env;
}

class MoveRomTest : public ::testing::Test {
 protected:
  void Put(const std::string& relative, const std::string& bytes) const {
    WriteFile(temp_.path() / relative, bytes);
  }
  std::string Get(const std::string& relative) const { return ReadFile(temp_.path() / relative); }
  std::vector<std::string> In(const std::string& relative) const {
    return EntryNames(temp_.path() / relative);
  }
  // Moves roms/`name` to `dst`, with its checksum when `with_crc`.
  int Move(const std::string& name, const std::string& dst, bool with_crc = true,
           const std::string& tag = " (E)") {
    const std::string crc = with_crc ? CrcText(Get("roms/" + name)) : "";
    return MoveRom(env_, name, dst, crc, tag);
  }

  TempDir temp_;
  const std::string root_ = temp_.path().string() + Native("/");
  std::vector<std::string> log_;
  MoveEnv env_ = EnvIn(temp_.path(), log_);
};

TEST_F(MoveRomTest, ImageAlreadyInPlaceGivesMinusOne) {
  Put("roms/Game.nes", "A");
  EXPECT_EQ(-1, Move("Game.nes", root_ + "roms/"));
  EXPECT_EQ(-1, Move("Game.nes", "roms/Game.nes"));
  EXPECT_EQ(-1, Move("Game.nes", root_ + "roms/../roms/"));
  EXPECT_EQ((std::vector<std::string>{"Game.nes"}), In("roms"));
  EXPECT_TRUE(log_.empty());
}

TEST_F(MoveRomTest, ChangeOfLetterCaseIsCarriedOut) {
  if (test::UnderWine()) {
    GTEST_SKIP() << "Wine on a case-sensitive Unix folder takes the new spelling for the file "
                    "itself and keeps the old name";
  }
  Put("roms/game.nes", "A");
  EXPECT_EQ(0, Move("game.nes", root_ + "roms/Game.nes"));
  EXPECT_EQ((std::vector<std::string>{"Game.nes"}), In("roms"));
  EXPECT_EQ("A", Get("roms/Game.nes"));
}

TEST_F(MoveRomTest, MovesRelativeToTheStartDirAndStampsTheFile) {
  Put("roms/Game.nes", "A");
  fs::last_write_time(temp_.path() / "roms/Game.nes",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
  EXPECT_EQ(0, Move("Game.nes", "Sort/Europe/"));
  EXPECT_TRUE(In("roms").empty());
  EXPECT_EQ("A", Get("Sort/Europe/Game.nes"));
  // The fresh stamp keeps a moved image from being taken for an old duplicate.
  EXPECT_GT(*ActiveFileSystem().ModifiedTime(root_ + "Sort/Europe/Game.nes"),
            std::time_t{1577836800});
  EXPECT_TRUE(env_.mark_seen);
}

TEST_F(MoveRomTest, SameImageAtTheDestinationGoesToDuplicatesNumbered) {
  Put("roms/Game.nes", "A");
  Put("Sort/Game.nes", "A");
  Put("Dupes/Game.nes", "other");
  EXPECT_EQ(0, Move("Game.nes", "Sort/"));
  EXPECT_FALSE(env_.mark_seen);
  EXPECT_TRUE(In("roms").empty());
  EXPECT_EQ("A", Get("Sort/Game.nes"));
  EXPECT_EQ("other", Get("Dupes/Game.nes"));
  EXPECT_EQ("A", Get("Dupes/Game.ne1"));
}

TEST_F(MoveRomTest, DifferentImageTogglesTheRegionText) {
  struct Case {
    const char* why;
    const char* name;
    const char* taken;  // held by another image
    const char* moved;  // where the image ends up
  };
  const Case cases[] = {
      {"text added before the extension", "Game.nes", "Game.nes", "Game (E).nes"},
      {"text removed, found in any letter case", "Game (e).nes", "Game (e).nes", "Game.nes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(temp_.path() / "Sort");
    Put(std::string("roms/") + c.name, "A");
    Put(std::string("Sort/") + c.taken, "B");
    EXPECT_EQ(0, Move(c.name, "Sort/"));
    EXPECT_EQ("A", Get(std::string("Sort/") + c.moved));
    EXPECT_EQ("B", Get(std::string("Sort/") + c.taken));
  }
}

TEST_F(MoveRomTest, NameTakenWithAndWithoutTheTextIsRefused) {
  Put("roms/Game1.nes", "A");
  Put("roms/Game.nes", "B");
  Put("roms/Game (E).nes", "C");
  EXPECT_EQ(1, Move("Game1.nes", root_ + "roms/Game.nes"));
  EXPECT_EQ(1, Move("Game1.nes", root_ + "roms/Game.nes", true, ""));
  EXPECT_EQ((std::vector<std::string>{"Game (E).nes", "Game.nes", "Game1.nes"}), In("roms"));
  const std::string line = "Unable to rename Game1.nes to Game.nes in " + root_ + Native("roms/") +
                           ": the name is taken by another image";
  EXPECT_EQ((std::vector<std::string>{line, line}), log_);
}

TEST_F(MoveRomTest, ToggledNameOfTheSourceItselfIsRefused) {
  Put("roms/Game (E).nes", "A");
  Put("roms/Game.nes", "B");
  EXPECT_EQ(1, Move("Game (E).nes", root_ + "roms/Game.nes"));
  EXPECT_EQ("A", Get("roms/Game (E).nes"));
}

TEST_F(MoveRomTest, ToggledNameHoldingTheSameImageDiverts) {
  Put("roms/Game1.nes", "A");
  Put("Sort/Game.nes", "B");
  Put("Sort/Game (E).nes", "A");
  EXPECT_EQ(0, Move("Game1.nes", "Sort/Game.nes"));
  EXPECT_EQ("A", Get("Dupes/Game.nes"));
  EXPECT_FALSE(env_.mark_seen);
}

TEST_F(MoveRomTest, BackupsAreNumberedNeverReplaced) {
  for (int copy = 0; copy < 11; ++copy) {
    Put("roms/X.bak", "copy " + std::to_string(copy));
    ASSERT_EQ(0, Move("X.bak", "Backup/", false, ""));
  }
  EXPECT_EQ((std::vector<std::string>{"X.b10", "X.ba1", "X.ba2", "X.ba3", "X.ba4", "X.ba5", "X.ba6",
                                      "X.ba7", "X.ba8", "X.ba9", "X.bak"}),
            In("Backup"));
  EXPECT_EQ("copy 0", Get("Backup/X.bak"));
  EXPECT_EQ("copy 3", Get("Backup/X.ba3"));
  EXPECT_EQ("copy 10", Get("Backup/X.b10"));
}

// A backup move cut short between link and unlink leaves the file under both names; the next
// move of it takes a numbered name and frees the name beside the image.
TEST_F(MoveRomTest, BackupWithASecondNameInTheBackupDirectoryIsNumbered) {
  Put("roms/X.bak", "old");
  fs::create_directories(temp_.path() / "Backup");
  fs::create_hard_link(temp_.path() / "roms/X.bak", temp_.path() / "Backup/X.bak");
  ASSERT_EQ(0, Move("X.bak", "Backup/", false, ""));
  EXPECT_EQ((std::vector<std::string>{}), In("roms"));
  EXPECT_EQ((std::vector<std::string>{"X.ba1", "X.bak"}), In("Backup"));
  EXPECT_EQ("old", Get("Backup/X.ba1"));
  EXPECT_TRUE(log_.empty());
}

TEST(NumberedName, ReplacesTheEnd) {
  struct Case {
    const char* name;
    int n;
    const char* numbered;
  };
  const Case cases[] = {
      {"Game.nes", 1, "Game.ne1"}, {"Game.nes", 9, "Game.ne9"}, {"Game.nes", 10, "Game.n10"},
      {"X.bak", 99, "X.b99"},      {"X.bak", 100, "X.b100"},    {"a", 12, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.numbered);
    EXPECT_EQ(c.numbered, NumberedName(c.name, c.n));
  }
}

TEST_F(MoveRomTest, UncreatableDirectoryIsRefusedAndLogged) {
  Put("roms/Game.nes", "A");
  Put("blocker", "a file where a directory should be");
  const std::string kNoDir = ": cannot create the directory: " + SystemErrorText(ENOTDIR);
  struct Case {
    const char* dst;
    std::string line;
  };
  const Case cases[] = {
      {"blocker/sub/", "Unable to move Game.nes from " + root_ + Native("roms/ to ") + root_ +
                           Native("blocker/sub/") + kNoDir},
      {"blocker/sub/Other.nes", "Unable to move " + root_ + Native("roms/Game.nes to ") + root_ +
                                    Native("blocker/sub/Other.nes") + kNoDir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dst);
    log_.clear();
    EXPECT_EQ(1, Move("Game.nes", c.dst));
    EXPECT_EQ(std::vector<std::string>{c.line}, log_);
  }
  env_.report = nullptr;
  EXPECT_EQ(1, Move("Game.nes", "blocker/sub/"));
  EXPECT_EQ("A", Get("roms/Game.nes"));
}

TEST_F(MoveRomTest, CompanionsFollowTheNewName) {
  for (const char* name : {"Game1.sav", "GAME1.st0", "Game10.sav", ".Game1.sav", "Game1.fcs",
                           "Some Game.fcs", "Game1.d/x"}) {
    Put(std::string("states/") + name, name);
  }
  RenameCompanions("Game1.nes", "Some Game", root_ + "states");
  EXPECT_EQ((std::vector<std::string>{".Game1.sav", "Game1.d", "Game1.fcs", "Game10.sav",
                                      "Some Game.fcs", "Some Game.sav", "Some Game.st0"}),
            In("states"));
  EXPECT_EQ("Some Game.fcs", Get("states/Some Game.fcs"));
  EXPECT_EQ("GAME1.st0", Get("states/Some Game.st0"));
}

// Moves from the temporary directory onto a small file system of its own.
class MoveRomAcross : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk_.mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs (not root?)";
    }
    WriteFile(temp_.path() / "roms/Game.nes", image_);
    fs::create_directories(disk_.path() / "Sort");
  }
  int Move() { return MoveRom(env_, "Game.nes", (disk_.path() / "Sort/").string(), "", ""); }

  TempDir temp_;
  ScratchMount disk_{temp_.path() / "disk", "256k"};
  std::vector<std::string> log_;
  MoveEnv env_ = EnvIn(temp_.path(), log_);
  const std::string image_ = test::MakeImage({});
};

TEST_F(MoveRomAcross, CopiesThenDeletesTheSource) {
  EXPECT_EQ(0, Move());
  EXPECT_FALSE(fs::exists(temp_.path() / "roms/Game.nes"));
  EXPECT_EQ((std::vector<std::string>{"Game.nes"}), EntryNames(disk_.path() / "Sort"));
  EXPECT_TRUE(ReadFile(disk_.path() / "Sort/Game.nes") == image_);
}

TEST_F(MoveRomAcross, FullDiskKeepsTheSource) {
  ASSERT_TRUE(disk_.FillLeaving(8192));
  EXPECT_EQ(ENOSPC, Move());
  EXPECT_TRUE(ReadFile(temp_.path() / "roms/Game.nes") == image_);
  EXPECT_TRUE(EntryNames(disk_.path() / "Sort").empty());
  EXPECT_EQ(1u, log_.size());
}

// A drive of its own on Windows, which tools/test_windows.sh maps under Wine onto a small tmpfs
// (KELVAP_SCRATCH_DRIVE): the system's own move would copy across drives unchecked.
TEST(MoveRomToOtherDrive, FullDiskLeavesTheSourceWholeAndNoPartialCopy) {
  const char* drive = std::getenv("KELVAP_SCRATCH_DRIVE");
  if (drive == nullptr || *drive == '\0') {
    GTEST_SKIP() << "no scratch drive: tools/test_windows.sh maps one when run as root";
  }
  TempDir temp;
  std::vector<std::string> log;
  MoveEnv env = EnvIn(temp.path(), log);
  const std::string image = test::MakeImage({.prg = 2});
  WriteFile(temp.path() / "roms/Game.nes", image);
  const fs::path sort = fs::path(drive) / "Sort";
  const fs::path filler = fs::path(drive) / "filler";
  fs::remove_all(sort);
  fs::create_directories(sort);
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'F');
    while (out.write(block.data(), block.size())) {
    }
  }
  fs::resize_file(filler, fs::file_size(filler) - 8192);  // room for less than the image

  EXPECT_EQ(ENOSPC, MoveRom(env, "Game.nes", sort.string() + "\\", "", ""));
  EXPECT_TRUE(ReadFile(temp.path() / "roms/Game.nes") == image);
  EXPECT_TRUE(EntryNames(sort).empty());
  EXPECT_EQ(1u, log.size());

  fs::remove(filler);
  EXPECT_EQ(0, MoveRom(env, "Game.nes", sort.string() + "\\", "", ""));
  EXPECT_FALSE(fs::exists(temp.path() / "roms/Game.nes"));
  EXPECT_TRUE(ReadFile(sort / "Game.nes") == image);
  fs::remove_all(sort);
}

}  // namespace
}  // namespace kelvap
