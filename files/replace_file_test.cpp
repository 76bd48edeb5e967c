/*
 * Tests the backup rotation of ReplaceKeepingBackup and its behaviour on a missing directory. On a
 * small tmpfs, which needs root to mount, it also checks a full disk and a read-only disk; in each
 * failure case the old file must survive unchanged.
 */
#include "files/replace_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "tests/scratch_mount.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::EntryNames;
using test::ReadFile;
using test::ScratchMount;
using test::TempDir;
using test::WriteFile;
using Names = std::vector<std::string>;

TEST(ReplaceKeepingBackup, OldContentBecomesTheBackup) {
  TempDir dir;
  const std::string path = (dir.path() / "nesdbase.dat").string();
  ASSERT_TRUE(ReplaceKeepingBackup(path, "first\r\n", path + ".bak").ok());
  EXPECT_EQ(Names{"nesdbase.dat"}, EntryNames(dir.path()));  // nothing to keep yet
  ASSERT_TRUE(ReplaceKeepingBackup(path, "second\r\n", path + ".bak").ok());
  ASSERT_TRUE(ReplaceKeepingBackup(path, "third\r\n", path + ".bak").ok());
  ASSERT_TRUE(ReplaceKeepingBackup(path, "fourth\r\n", path + ".bak").ok());
  // Trace: the second write makes .bak hold "first". The third moves that to .bak1 and .bak holds
  // "second". In the fourth, .bak1 is taken, so "second" goes to .bak2 and .bak holds "third".
  EXPECT_EQ(Names({"nesdbase.dat", "nesdbase.dat.bak", "nesdbase.dat.bak1", "nesdbase.dat.bak2"}),
            EntryNames(dir.path()));
  EXPECT_EQ("fourth\r\n", ReadFile(path));
  EXPECT_EQ("third\r\n", ReadFile(path + ".bak"));  // earlier backups are never deleted
  EXPECT_EQ("first\r\n", ReadFile(path + ".bak1"));
  EXPECT_EQ("second\r\n", ReadFile(path + ".bak2"));
}

TEST(ReplaceKeepingBackup, MissingDirectoryChangesNothing) {
  TempDir dir;
  const std::string path = (dir.path() / "gone" / "nesdbase.dat").string();
  EXPECT_EQ(FileResult::FromCode(ENOENT), ReplaceKeepingBackup(path, "text", path + ".bak"));
  // The directory stays empty, since not even a temporary file was left behind.
  EXPECT_EQ(Names{}, EntryNames(dir.path()));
}

class ReplaceOnScratchDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk_.mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs (not root?)";
    }
    WriteFile(disk_.path() / "nesdbase.dat", "old\r\n");
  }
  // temp_ is declared first because members are built in declaration order, and disk_ and path_
  // use its path.
  TempDir temp_;
  ScratchMount disk_{temp_.path() / "disk", "256k"};
  std::string path_ = (temp_.path() / "disk" / "nesdbase.dat").string();
};

TEST_F(ReplaceOnScratchDisk, FullDiskKeepsTheOldFile) {
  // Only about 8 KiB stays free, so the 200000-byte write must fail and throw FatalIoError.
  ASSERT_TRUE(disk_.FillLeaving(8192));
  EXPECT_THROW((void)ReplaceKeepingBackup(path_, std::string(200000, 'x'), path_ + ".bak"),
               FatalIoError);
  EXPECT_EQ("old\r\n", ReadFile(path_));
  // Only the filler and the old file remain: the temporary file is gone and no backup was made.
  EXPECT_EQ(Names({"filler", "nesdbase.dat"}), EntryNames(disk_.path()));
}

TEST_F(ReplaceOnScratchDisk, ReadOnlyDiskKeepsTheOldFile) {
  ASSERT_TRUE(disk_.RemountReadOnly());
  // Creating the temporary file on the read-only mount fails first, so EROFS comes back and
  // nothing moves.
  EXPECT_EQ(FileResult::FromCode(EROFS), ReplaceKeepingBackup(path_, "new\r\n", path_ + ".bak"));
  EXPECT_EQ("old\r\n", ReadFile(path_));
}

}  // namespace
}  // namespace kelvap
