/*
 * Exercises image moves and companion renaming against real directories in a temporary tree. Each
 * fixture builds a MoveEnv rooted at that tree, with sources in roms/ and duplicates going to
 * Dupes/; its helpers write, read and list files relative to the root. A RomMove made by Asking is
 * used in order: Start first, then TryName, Divert or Refuse on the same object after kNameHeld.
 * The cross-file-system tests copy onto a small mounted disk that can be filled, to show that a
 * failed copy leaves the source whole.
 */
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

using test::EntryNames;
using test::Native;
using test::ReadFile;
using test::ScratchMount;
using test::TempDir;
using test::WriteFile;
namespace fs = test::fs;

// Both directories end in "/" as MoveEnv expects, and current_dir is roms/, so the tests pass bare
// file names as sources.
MoveEnv EnvIn(const fs::path& root) {
  MoveEnv env;
  env.start_dir = root.string() + "/";
  env.current_dir = env.start_dir + "roms/";
  env.duplicates_dir = env.start_dir + "Dupes/";
  return env;
}

using Kind = MoveResult::Kind;

class MoveRomTest : public ::testing::Test {
 protected:
  void Put(const std::string& relative, const std::string& bytes) const {
    WriteFile(temp_.path() / relative, bytes);
  }
  std::string Get(const std::string& relative) const { return ReadFile(temp_.path() / relative); }
  std::vector<std::string> In(const std::string& relative) const {
    return EntryNames(temp_.path() / relative);
  }
  // Moves roms/`name` to `dst`, numbering a taken name.
  MoveResult Move(const std::string& name, const std::string& dst) const {
    return MoveRom(env_, name, dst);
  }
  // The move of roms/`name` to `dst` that stops at a name another file holds.
  RomMove Asking(const std::string& name, const std::string& dst) const {
    return RomMove(env_, name, dst, RomMove::OnTaken::kAsk);
  }
  // root_ already ends in a native separator and Native converts the relative part, so the result
  // matches MoveResult::path on each platform.
  std::string Path(const std::string& relative) const { return root_ + Native(relative); }

  TempDir temp_;
  // Members are initialised in declaration order, so temp_ must stay declared above root_ and
  // env_, which read its path.
  const std::string root_ = temp_.path().string() + Native("/");
  MoveEnv env_ = EnvIn(temp_.path());
};

TEST_F(MoveRomTest, ImageAlreadyInPlaceIsTheSameFile) {
  Put("roms/Game.nes", "A");
  // A directory ending in a separator keeps the name, a relative name is taken against start_dir,
  // and the ".." spelling leads back to roms/; all three name the source's own entry.
  for (const std::string& dst :
       {root_ + "roms/", std::string("roms/Game.nes"), root_ + "roms/../roms/"}) {
    SCOPED_TRACE(dst);
    EXPECT_EQ(Kind::kSameFile, Move("Game.nes", dst).kind());
    EXPECT_EQ(Kind::kSameFile, Asking("Game.nes", dst).Start().kind());
  }
  EXPECT_EQ((std::vector<std::string>{"Game.nes"}), In("roms"));
}

TEST_F(MoveRomTest, ChangeOfLetterCaseIsCarriedOut) {
  if (test::UnderWine()) {
    GTEST_SKIP() << "Wine on a case-sensitive Unix folder takes the new spelling for the file "
                    "itself and keeps the old name";
  }
  Put("roms/game.nes", "A");
  // The names differ only in case: where case is ignored the rename meets EEXIST and ChangeCase
  // goes through a temporary name, elsewhere the destination is simply free.
  EXPECT_TRUE(Move("game.nes", root_ + "roms/Game.nes").moved());
  EXPECT_EQ((std::vector<std::string>{"Game.nes"}), In("roms"));
  EXPECT_EQ("A", Get("roms/Game.nes"));
}

TEST_F(MoveRomTest, MovesRelativeToTheStartDirAndStampsTheFile) {
  Put("roms/Game.nes", "A");
  // Backdates the file so that the time checked after the move can only come from the stamp Finish
  // sets.
  fs::last_write_time(temp_.path() / "roms/Game.nes",
                      fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 20));
  // A relative directory ending in a separator: it is taken against start_dir, the file keeps its
  // name, and both missing directories are created.
  const MoveResult result = Move("Game.nes", "Sort/Europe/");
  EXPECT_EQ(Kind::kMoved, result.kind());
  EXPECT_EQ(Path("Sort/Europe/Game.nes"), result.path());
  EXPECT_TRUE(In("roms").empty());
  EXPECT_EQ("A", Get("Sort/Europe/Game.nes"));
  // The fresh stamp keeps a moved image from being taken for an old duplicate.
  EXPECT_GT(*ActiveFileSystem().ModifiedTime(root_ + "Sort/Europe/Game.nes"),
            std::time_t{1577836800});
}

// Asking, a move stops at a name another file holds and goes on as the caller decides: into
// the duplicates directory (numbered there), under another name, or not at all.
TEST_F(MoveRomTest, HeldNameIsToldAndTheMoveGoesOnAsTheCallerDecides) {
  Put("roms/Game.nes", "A");
  Put("Sort/Game.nes", "A");
  Put("Sort/Game (E).nes", "B");
  Put("Dupes/Game.nes", "other");
  // Sort/Game.nes is another file with the same bytes; the identities differ, so Start reports the
  // held path and moves nothing.
  RomMove move = Asking("Game.nes", "Sort/");
  const MoveResult held = move.Start();
  EXPECT_EQ(Kind::kNameHeld, held.kind());
  EXPECT_EQ(Path("Sort/Game.nes"), held.path());
  const MoveResult held_too = move.TryName("Game (E).nes");
  EXPECT_EQ(Kind::kNameHeld, held_too.kind());
  EXPECT_EQ(Path("Sort/Game (E).nes"), held_too.path());
  EXPECT_EQ((std::vector<std::string>{"Game.nes"}), In("roms"));

  // Divert keeps dst_name_ but points dst_dir_ at Dupes/; Dupes/Game.nes is taken, so Place skips
  // it and n = 1 replaces the last character, giving Game.ne1.
  const MoveResult diverted = move.Divert();
  EXPECT_EQ(Kind::kMoved, diverted.kind());
  EXPECT_EQ(Path("Dupes/Game.ne1"), diverted.path());
  EXPECT_TRUE(In("roms").empty());
  EXPECT_EQ("A", Get("Sort/Game.nes"));
  EXPECT_EQ("other", Get("Dupes/Game.nes"));
  EXPECT_EQ("A", Get("Dupes/Game.ne1"));
}

TEST_F(MoveRomTest, AnotherNameFreeIsTakenAndOneOfTheSourceItselfRefused) {
  Put("roms/Game (E).nes", "A");
  Put("roms/Game.nes", "B");
  Put("roms/Game1.nes", "C");
  // The destination names a file, so dst_name_ is Game.nes, which another file holds.
  RomMove move = Asking("Game1.nes", root_ + "roms/Game.nes");
  ASSERT_EQ(Kind::kNameHeld, move.Start().kind());
  const MoveResult moved = move.TryName("Game (U).nes");
  EXPECT_EQ(Kind::kMoved, moved.kind());
  EXPECT_EQ(Path("roms/Game (U).nes"), moved.path());
  // The failure line names the name asked for, not the one tried.
  EXPECT_EQ("Game.nes", moved.names().dst_name);

  // TryName with the source's own name finds SameFile true and goes to Refuse, so kNameTaken comes
  // back and nothing moves.
  RomMove itself = Asking("Game (E).nes", root_ + "roms/Game.nes");
  ASSERT_EQ(Kind::kNameHeld, itself.Start().kind());
  EXPECT_EQ(Kind::kNameTaken, itself.TryName("Game (E).nes").kind());
  EXPECT_EQ(Kind::kNameTaken, itself.Refuse().kind());
  EXPECT_EQ((std::vector<std::string>{"Game (E).nes", "Game (U).nes", "Game.nes"}), In("roms"));
  EXPECT_EQ("A", Get("roms/Game (E).nes"));
}

TEST_F(MoveRomTest, BackupsAreNumberedNeverReplaced) {
  // The first move finds the name free; moves two to ten take n = 1..9, which replace the last
  // character; the eleventh takes n = 10, which replaces the last two.
  for (int copy = 0; copy < 11; ++copy) {
    Put("roms/X.bak", "copy " + std::to_string(copy));
    ASSERT_TRUE(Move("X.bak", "Backup/").moved());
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
  // Both names share one identity, and the directories differ, so OneEntry is false: Place skips
  // the taken X.bak, renames the roms entry to X.ba1 and leaves the Backup link as it was.
  fs::create_hard_link(temp_.path() / "roms/X.bak", temp_.path() / "Backup/X.bak");
  const MoveResult result = Move("X.bak", "Backup/");
  EXPECT_EQ(Path("Backup/X.ba1"), result.path());
  EXPECT_EQ((std::vector<std::string>{}), In("roms"));
  EXPECT_EQ((std::vector<std::string>{"X.ba1", "X.bak"}), In("Backup"));
  EXPECT_EQ("old", Get("Backup/X.ba1"));
}

// {"a", 12}: cut is min(2, 1) = 1, which removes the only character and leaves "12". For n = 100
// the cut is still 2, so the name grows by one.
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

TEST_F(MoveRomTest, UncreatableDirectoryIsRefusedWithTheNamesAsked) {
  Put("roms/Game.nes", "A");
  // A regular file where a directory is needed makes directory creation fail with ENOTDIR; the
  // names in the result are still those asked for, with an omitted name taken from the source.
  Put("blocker", "a file where a directory should be");
  struct Case {
    const char* dst;
    const char* dst_name;
  };
  const Case cases[] = {{"blocker/sub/", "Game.nes"}, {"blocker/sub/Other.nes", "Other.nes"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dst);
    const MoveResult result = Move("Game.nes", c.dst);
    EXPECT_EQ(Kind::kNoDirectory, result.kind());
    EXPECT_EQ(ENOTDIR, result.code());
    EXPECT_EQ(Path("roms/"), result.names().src_dir);
    EXPECT_EQ("Game.nes", result.names().src_name);
    EXPECT_EQ(Path("blocker/sub/"), result.names().dst_dir);
    EXPECT_EQ(c.dst_name, result.names().dst_name);
  }
  EXPECT_EQ("A", Get("roms/Game.nes"));
}

TEST_F(MoveRomTest, CompanionsFollowTheNewName) {
  // The prefix is "game1.": Game1.sav and GAME1.st0 match despite their case; Game1.fcs matches,
  // but Some Game.fcs already exists, so its rename fails and is passed over; Game10.sav and
  // .Game1.sav lack the prefix; Game1.d is a directory.
  for (const char* name : {"Game1.sav", "GAME1.st0", "Game10.sav", ".Game1.sav", "Game1.fcs",
                           "Some Game.fcs", "Game1.d/x"}) {
    Put(std::string("states/") + name, name);
  }
  // The directory is given without a trailing separator, and RenameCompanions appends one before
  // listing.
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
  // Mounting may need privileges; without a mount every test here is skipped rather than failed.
  void SetUp() override {
    if (!disk_.mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs (not root?)";
    }
    WriteFile(temp_.path() / "roms/Game.nes", image_);
    fs::create_directories(disk_.path() / "Sort");
  }
  // The destination lies on another file system, so the rename gives EXDEV and the move goes
  // through CopyAcross.
  MoveResult Move() const { return MoveRom(env_, "Game.nes", (disk_.path() / "Sort/").string()); }

  TempDir temp_;
  // Declared after temp_ because it mounts inside temp_'s directory; its small size lets
  // FillLeaving exhaust it.
  ScratchMount disk_{temp_.path() / "disk", "256k"};
  MoveEnv env_ = EnvIn(temp_.path());
  const std::string image_ = test::MakeImage({});
};

TEST_F(MoveRomAcross, CopiesThenDeletesTheSource) {
  EXPECT_TRUE(Move().moved());
  EXPECT_FALSE(fs::exists(temp_.path() / "roms/Game.nes"));
  EXPECT_EQ((std::vector<std::string>{"Game.nes"}), EntryNames(disk_.path() / "Sort"));
  EXPECT_TRUE(ReadFile(disk_.path() / "Sort/Game.nes") == image_);
}

TEST_F(MoveRomAcross, FullDiskKeepsTheSource) {
  // With the disk nearly full the copy throws FatalIoError; CopyAcross returns its ENOSPC before
  // any commit, so the source is never deleted and Sort stays empty.
  ASSERT_TRUE(disk_.FillLeaving(8192));
  const MoveResult result = Move();
  EXPECT_EQ(Kind::kSystemError, result.kind());
  EXPECT_EQ(ENOSPC, result.code());
  EXPECT_TRUE(ReadFile(temp_.path() / "roms/Game.nes") == image_);
  EXPECT_TRUE(EntryNames(disk_.path() / "Sort").empty());
}

// A drive of its own on Windows, which tools/test_windows.sh maps under Wine onto a small tmpfs
// (KELVAP_SCRATCH_DRIVE): the system's own move would copy across drives unchecked.
TEST(MoveRomToOtherDrive, FullDiskLeavesTheSourceWholeAndNoPartialCopy) {
  const char* drive = std::getenv("KELVAP_SCRATCH_DRIVE");
  if (drive == nullptr || *drive == '\0') {
    GTEST_SKIP() << "no scratch drive: tools/test_windows.sh maps one when run as root";
  }
  TempDir temp;
  const MoveEnv env = EnvIn(temp.path());
  const std::string image = test::MakeImage({.prg = 2});
  WriteFile(temp.path() / "roms/Game.nes", image);
  const fs::path sort = fs::path(drive) / "Sort";
  const fs::path filler = fs::path(drive) / "filler";
  fs::remove_all(sort);
  fs::create_directories(sort);
  {
    std::ofstream out(filler, std::ios::binary);
    const std::string block(4096, 'F');
    // Writes blocks until the stream fails, which fills the drive; the resize below then frees a
    // little room.
    while (out.write(block.data(), block.size())) {
    }
  }
  fs::resize_file(filler, fs::file_size(filler) - 8192);  // room for less than the image

  // The trailing backslash marks a directory, so the file keeps its name.
  const MoveResult full = MoveRom(env, "Game.nes", sort.string() + "\\");
  EXPECT_EQ(Kind::kSystemError, full.kind());
  EXPECT_EQ(ENOSPC, full.code());
  EXPECT_TRUE(ReadFile(temp.path() / "roms/Game.nes") == image);
  EXPECT_TRUE(EntryNames(sort).empty());

  fs::remove(filler);
  // With the filler gone, the same move copies, checks, commits and deletes the source.
  EXPECT_TRUE(MoveRom(env, "Game.nes", sort.string() + "\\").moved());
  EXPECT_FALSE(fs::exists(temp.path() / "roms/Game.nes"));
  EXPECT_TRUE(ReadFile(sort / "Game.nes") == image);
  fs::remove_all(sort);
}

}  // namespace
}  // namespace kelvap
