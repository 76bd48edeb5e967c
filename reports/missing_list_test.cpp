/*
 * Checks the missing list's text in each form and order, which records the settings list and
 * count, and how an earlier list narrows the next one. It also checks how WriteMissingList reports
 * a list it cannot read or create. BuildMissingList and MarkFromPreviousList are tested on parsed
 * databases without any files. The MissingListFile fixture writes real files in a temporary
 * directory and parses a fresh database for every run.
 */
#include "reports/missing_list.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "files/fatal_io_error.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

namespace fs = std::filesystem;

// Mapper 0, 2 PRG banks, 1 CHR bank, Japan and Europe; mapper 4, vertical, trainer, 8 and 16
// banks, USA.
const char kTwoRecords[] =
    "0a1b2c3d;;Example Quest (U);69;0;8;16;U\r\n"
    "1c2d3e4f;;Another Example (J) (V1.1) [Extra Long <Name Here>];0;0;2;1;JE\r\n";

// The full form drops the two-character mark, so the name starts the line in a 41-place column.
// The name, shown without its < and >, breaks at the blank after Long, at place 39, because Name
// would end at place 43. The mapper, flags and sizes follow, then J E and the checksum.
const char kAnotherFull[] =
    "Another Example (J) (V1.1) [Extra Long      0 H...   32kB    8kB J E 1c2d3e4f\r\n"
    "     Name Here]\r\n";
const char kQuestFull[] =
    "Example Quest (U)                           4 V.T.  128kB  128kB  U  0a1b2c3d\r\n";
// The bare form gives the name, the region code with its blanks trimmed, and the checksum. The
// code J E is written JE.
const char kAnotherBare[] = "Another Example (J) (V1.1) [Extra Long Name Here] (JE) - 1c2d3e4f\r\n";
const char kQuestBare[] = "Example Quest (U) (U) - 0a1b2c3d\r\n";

// By country, the three-character code leads each entry during sorting. " U " sorts before "J E"
// because a blank comes before J, so Example Quest comes first in both forms.
TEST(BuildMissingList, FormsAndOrders) {
  const Database db = ParseDatabase(kTwoRecords);
  const std::string count = "\r\n2 missing ROMs out of 2\r\n";
  struct Case {
    const char* why;
    MissingOptions options;
    std::string text;
  };
  const Case cases[] = {
      {"full, by name", {true, false, false}, kAnotherFull + std::string(kQuestFull) + count},
      {"full, by country: same lines, code first",
       {true, true, false},
       kQuestFull + std::string(kAnotherFull) + count},
      {"bare, by name", {false, false, false}, kAnotherBare + std::string(kQuestBare) + count},
      {"bare, by country", {false, true, false}, kQuestBare + std::string(kAnotherBare) + count},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.text, BuildMissingList(db, Settings{}, c.options));
  }
}

// Seen records are left out of the list but still counted in the total. A single missing image
// takes the singular ROM, and an empty database gives 0 out of 0.
TEST(BuildMissingList, SeenRecordsAndCountLine) {
  Database db = ParseDatabase(kTwoRecords);
  db.Record(2).Seen = true;
  EXPECT_EQ(kQuestFull + std::string("\r\n1 missing ROM out of 2\r\n"),
            BuildMissingList(db, Settings{}, MissingOptions{}));
  db.Record(1).Seen = true;
  EXPECT_EQ("\r\n0 missing ROMs out of 2\r\n", BuildMissingList(db, Settings{}, MissingOptions{}));
  EXPECT_EQ("\r\n0 missing ROMs out of 0\r\n",
            BuildMissingList(Database{}, Settings{}, MissingOptions{}));
}

// Default settings leave out Bad, Game Hack and Translated and list the other four. The `all`
// settings add those three back, while `none` also drops Hacked, Mapper Hack and Pirate. Records
// left out also leave the total, and Size Fix is neither listed nor counted under any of the three
// settings.
TEST(BuildMissingList, FiltersDecideWhatIsListedAndCounted) {
  const Database db = ParseDatabase(
      "00000001;;Normal;0;0;1;1;U\n"
      "00000002;;Bad;0;0;1;1;UB\n"
      "00000003;;Game Hack;0;0;1;1;UGH\n"
      "00000004;;Translated;0;0;1;1;UT\n"
      "00000005;;Hacked;0;0;1;1;UH\n"
      "00000006;;Mapper Hack;0;0;1;1;UM\n"
      "00000007;;Pirate;0;0;1;1;UZ\n"
      "00000008;12345678*2,1;Size Fix;0;0;1;1;U\n");
  Settings all;
  all.MISSING_BAD = all.SMGH = all.SMTR = true;
  Settings none;
  none.MISSING_HACKED = none.MISSING_PIRATE = false;
  const std::string defaults =
      "Hacked (U) - 00000005\r\nMapper Hack (U) - 00000006\r\nNormal (U) - 00000001\r\n"
      "Pirate (U) - 00000007\r\n\r\n4 missing ROMs out of 4\r\n";
  const std::string everything =
      "Bad (U) - 00000002\r\nGame Hack (GH) - 00000003\r\nHacked (U) - 00000005\r\n"
      "Mapper Hack (U) - 00000006\r\nNormal (U) - 00000001\r\nPirate (U) - 00000007\r\n"
      "Translated (TR) - 00000004\r\n\r\n7 missing ROMs out of 7\r\n";
  const MissingOptions bare{false, false, false};
  EXPECT_EQ(defaults, BuildMissingList(db, Settings{}, bare));
  EXPECT_EQ(everything, BuildMissingList(db, all, bare));
  EXPECT_EQ("Normal (U) - 00000001\r\n\r\n1 missing ROM out of 1\r\n",
            BuildMissingList(db, none, bare));
}

TEST(MarkFromPreviousList, RecordsNotNamedCountAsPresent) {
  Database db = ParseDatabase(
      "00000001;;One;0;0;1;1;U\n00000002;;Two;0;0;1;1;U\n00000003;;Three;0;0;1;1;U\n");
  // Once trailing blanks are stripped, only record 2's checksum ends a line. The continuation,
  // empty and count lines name no record, so records 1 and 3 count as present.
  MarkFromPreviousList(db, "Two (U) - 00000002   \r\n     continued\r\n\r\n1 missing ROM out of 3");
  EXPECT_TRUE(db.Record(1).Seen);
  EXPECT_FALSE(db.Record(2).Seen);
  EXPECT_TRUE(db.Record(3).Seen);
}

class MissingListFile : public ::testing::Test {
 protected:
  // WriteMissingList joins start_dir and the file name directly, so the directory must end with a
  // separator.
  std::string StartDir() const { return dir_.path().string() + test::Native("/"); }
  fs::path ListPath() const { return dir_.path() / "nes_miss.txt"; }
  // A fresh database as at the start of a run, with `seen` records found by this run.
  std::string Run(std::initializer_list<int> seen, bool force_new = false) {
    Database db = ParseDatabase(kTwoRecords);
    for (int r : seen) {
      db.Record(r).Seen = true;
    }
    // Full form, ordered by name; `force_new` ignores any earlier list.
    return WriteMissingList(db, Settings{}, StartDir(), {true, false, force_new});
  }
  test::TempDir dir_;
};

TEST_F(MissingListFile, PreviousListNarrowsTheNext) {
  ASSERT_EQ("", Run({}));
  EXPECT_EQ(kAnotherFull + std::string(kQuestFull) + "\r\n2 missing ROMs out of 2\r\n",
            test::ReadFile(ListPath()));
  // Finding one listed image removes its line; later runs keep the narrowed list.
  const std::string narrowed = kQuestFull + std::string("\r\n1 missing ROM out of 2\r\n");
  ASSERT_EQ("", Run({2}));
  EXPECT_EQ(narrowed, test::ReadFile(ListPath()));
  // The fresh database has no Seen records, but the earlier list names only Quest, so Another is
  // marked present by the list alone.
  ASSERT_EQ("", Run({}));
  EXPECT_EQ(narrowed, test::ReadFile(ListPath()));
  // Once nothing is listed, nothing ever is again, until a new list is asked for.
  ASSERT_EQ("", Run({1}));
  // An earlier list that names no record marks every record present.
  ASSERT_EQ("", Run({}));
  EXPECT_EQ("\r\n0 missing ROMs out of 2\r\n", test::ReadFile(ListPath()));
  ASSERT_EQ("", Run({}, true));
  EXPECT_EQ(kAnotherFull + std::string(kQuestFull) + "\r\n2 missing ROMs out of 2\r\n",
            test::ReadFile(ListPath()));
  // Only the list remains in the directory, with no temporary file left beside it.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()));
}

TEST_F(MissingListFile, UnreadablePreviousListIsKept) {
  // A directory in the list's place cannot be read as a list.
  fs::create_directory(ListPath());
  test::WriteFile(ListPath() / "inside.txt", "kept");
  const std::string is_dir = ": " + SystemErrorText(EISDIR);
  EXPECT_EQ("Cannot read " + ListPath().string() + is_dir, Run({}));
  // With force_new nothing is read, and creating the list where a directory stands fails with the
  // same error.
  EXPECT_EQ("Cannot create " + ListPath().string() + is_dir, Run({}, true));
  EXPECT_EQ("kept", test::ReadFile(ListPath() / "inside.txt"));
  EXPECT_EQ(1, std::distance(fs::directory_iterator(dir_.path()), fs::directory_iterator()));
}

TEST_F(MissingListFile, FileInTheWayOfTheNewListIsLeftAlone) {
  // A file named like the list plus .new is neither used nor removed by the write.
  test::WriteFile(dir_.path() / "nes_miss.txt.new", "someone else's");
  ASSERT_EQ("", Run({}));
  EXPECT_EQ("someone else's", test::ReadFile(dir_.path() / "nes_miss.txt.new"));
  EXPECT_EQ(kAnotherFull + std::string(kQuestFull) + "\r\n2 missing ROMs out of 2\r\n",
            test::ReadFile(ListPath()));
}

TEST(WriteMissingList, DirectoryThatCannotTakeTheList) {
  test::TempDir dir;
  Database db = ParseDatabase(kTwoRecords);
  const std::string start = (dir.path() / "absent").string() + test::Native("/");
  // The start directory does not exist, so there is no earlier list to read and creating the list
  // fails with ENOENT.
  EXPECT_EQ("Cannot create " + start + "nes_miss.txt: " + SystemErrorText(ENOENT),
            WriteMissingList(db, Settings{}, start, MissingOptions{}));
}

}  // namespace
}  // namespace kelvap
