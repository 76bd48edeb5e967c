// End-to-end: what the real binary makes of a database file out of order, with lines that are
// no record, or with a DAT file in its place.

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

class DatabaseFile : public CollectionTest {
 protected:
  const std::string alpha_ = MakeImage({.prg = 2, .chr = 1, .seed = 31});
  const std::string beta_ = MakeImage({.prg = 2, .chr = 1, .seed = 32});
  std::string DatabasePath() const { return (home_ / "nesdbase.dat").generic_string(); }
};

TEST_F(DatabaseFile, LinesOutOfOrderStillIdentify) {
  // Read in file order, the higher checksum was missed and its image taken for a bad CHR copy.
  std::vector<std::string> lines = {Record("Alpha", alpha_, "U"), Record("Beta", beta_, "U")};
  if (lines[0] < lines[1]) {
    std::swap(lines[0], lines[1]);
  }
  WriteDatabaseText(lines);
  File("Alpha.nes", alpha_);
  File("Beta.nes", beta_);
  RunResult r = Run({"-c"});
  EXPECT_TRUE(
      HasLine(r.out, Row("* ", "Alpha.nes", "   0 H...   32kB    8kB  U  " + DataCrc(alpha_))))
      << r.out;
  EXPECT_TRUE(
      HasLine(r.out, Row("* ", "Beta.nes", "   0 H...   32kB    8kB  U  " + DataCrc(beta_))))
      << r.out;
  EXPECT_EQ("", r.err);
}

TEST_F(DatabaseFile, LinesThatAreNoRecordAreNamedOnce) {
  WriteDatabaseText({"", Record("Alpha", alpha_, "U"), "Beta;" + DataCrc(beta_) + ";0;0;2;1;U", "",
                     "notes about this file"});
  File("Alpha.nes", alpha_);
  RunResult r = Run({"-c"});
  EXPECT_EQ("kelvap: " + DatabasePath() +
                " line 3: field 1 is not an 8-digit checksum; 2 lines skipped\n",
            r.err);
  EXPECT_TRUE(
      HasLine(r.out, Row("* ", "Alpha.nes", "   0 H...   32kB    8kB  U  " + DataCrc(alpha_))))
      << r.out;
}

TEST_F(DatabaseFile, DatInItsPlaceGivesOneLineAndAnEmptyDatabase) {
  const std::string dat =
      "clrmamepro (\r\n\tname \"Nintendo - NES\"\r\n)\r\n\r\ngame (\r\n"
      "\tname \"Alpha\"\r\n\trom ( name \"Alpha.nes\" size 40976 crc " +
      DataCrc(alpha_) + " )\r\n)\r\n";
  WriteFile(home_ / "nesdbase.dat", dat);
  File("Alpha.nes", alpha_);
  RunResult r = Run({"-c"});
  EXPECT_EQ("kelvap: " + DatabasePath() +
                " is a DAT file in clrmamepro format, not a database: no records loaded. Give it "
                "another name and build the database from it with: kelvap --import FILE\n",
            r.err);
  EXPECT_TRUE(
      HasLine(r.out, Row("? ", "Alpha.nes", "   0 H...   32kB    8kB ??? " + DataCrc(alpha_))))
      << r.out;
  EXPECT_EQ(dat, ReadFile(home_ / "nesdbase.dat"));
}

// A directory or FIFO in the database's place ends the run before any image is read, naming it;
// it was taken for an empty database, and every image came out unknown.
TEST_F(DatabaseFile, NoFileInItsPlaceEndsTheRun) {
  File("Alpha.nes", alpha_);
  struct Case {
    const char* kind;
    bool (*make)(const fs::path&);
  };
  const Case cases[] = {
      {"a directory", [](const fs::path& path) { return fs::create_directory(path); }},
      {"a FIFO", MakeFifo},  // POSIX only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::remove_all(home_ / "nesdbase.dat");
    if (!c.make(home_ / "nesdbase.dat")) {
      continue;
    }
    const RunResult r = Run({"-c"}, 2);
    EXPECT_EQ(
        "kelvap: " + DatabasePath() + " is " + c.kind + ", not a database file: nothing was done\n",
        r.err);
    EXPECT_EQ(std::string::npos, r.out.find("Alpha.nes")) << r.out;
  }
}

}  // namespace
}  // namespace kelvap::test
