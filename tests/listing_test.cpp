// End-to-end: the real binary lists generated collections without checksums.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files/fatal_io_error.hpp"
#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

// Fixture: each test gets a fresh temporary tree with a home directory, where kelvap.cfg is looked
// for and created, and a start directory, which is the working directory of every run and holds
// the images.
class Listing : public ::testing::Test {
 protected:
  // home_ and start_ are built from tmp_, so tmp_ must stay declared before them: members are
  // initialised in declaration order, not in the order of this list.
  Listing() : home_(tmp_.path() / "home"), start_(tmp_.path() / "start") {
    fs::create_directories(home_);
    fs::create_directories(start_);
  }
  RunResult Run(const std::vector<std::string>& args) { return RunKelvap(args, start_, home_); }
  void Image(const std::string& rel, const ImageRecipe& recipe) {
    WriteFile(start_ / rel, MakeImage(recipe));
  }
  // A listing line without checksums: the name in 55 columns, the mapper in 3.
  static std::string Row(const std::string& name, int mapper, const std::string& rest) {
    // The name is padded to 55 columns and the mapper right-aligned in 3, e.g. "A.NES" with mapper
    // 1 gives 50 spaces, a space, "  1", a space, then rest; a longer name gets no padding, and
    // the guard keeps 55 - size from wrapping around.
    std::string m = std::to_string(mapper);
    return name + std::string(name.size() < 55 ? 55 - name.size() : 0, ' ') + " " +
           std::string(3 - m.size(), ' ') + m + " " + rest;
  }
  // The output without its "Finished in" line, which depends on the clock.
  static std::string WithoutTime(const std::string& out) {
    // rfind cuts from the last "Finished in", so expected strings end just before it; with no such
    // line the output is returned whole and the comparison fails on it.
    const std::size_t at = out.rfind("Finished in ");
    return at == std::string::npos ? out : out.substr(0, at);
  }

  TempDir tmp_;
  fs::path home_;
  fs::path start_;
};

TEST_F(Listing, NoArgumentsShowsUsage) {
  RunResult r = Run({});
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(
      "Kelvap32 1.1\n\nusage: Kelvap [parameters] pathname1 [pathname2] [pathname3] ...\n\n"
      "Type Kelvap -help for command line parameters\n\n",
      r.out);
  // The configuration is loaded (and created) before the usage screen; a missing database is
  // never created, and no hint about it comes where none is used.
  EXPECT_FALSE(fs::exists(home_ / "nesdbase.dat"));
  EXPECT_TRUE(fs::exists(home_ / "kelvap.cfg"));
  EXPECT_EQ("", r.err);
}

TEST_F(Listing, HelpInAnyCaseWithoutTerminalDoesNotPause) {
  Image("a.nes", {});
  // All four spellings, including mixed case, must give the same help screen.
  for (const char* option : {"-h", "-?", "-HELP", "-Help"}) {
    SCOPED_TRACE(option);
    RunResult r = Run({option, "*.nes"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(0u, r.out.find("Kelvap32 1.1\n\nusage: Kelvap"));
    EXPECT_NE(std::string::npos, r.out.find("\n-sort[mb]      Sorts ROMs into directories by "
                                            "region or type\n                  m- Sorts ROMs by "
                                            "mapper # as well\n"));
    EXPECT_NE(std::string::npos,
              r.out.find("-h,-?,-help    Displays this screen\n\nFilename can include wildcards "
                         "(*,?) anywhere inside the filename.  Long\nfile names are allowed.  If "
                         "no filename is given, (*.nes) is assumed.\n"));
    EXPECT_NE(std::string::npos, r.out.find("Filename is defined in kelvap.cfg.\n"));
    // Standard output here is a pipe, so the help never waits for a key.
    EXPECT_EQ(std::string::npos, r.out.find("Press any key"));
    EXPECT_EQ(std::string::npos, r.out.find("a.nes"));  // nothing is processed
  }
}

TEST_F(Listing, ListsImagesInNameOrderAndSkipsOthers) {
  Image("b.nes", {.prg = 8, .chr = 16, .flags6 = 0x45});
  Image("A.NES", {.prg = 2, .chr = 0, .flags6 = 0x12});
  Image("sub/c.nes", {});
  WriteFile(start_ / "notes.nes", "just some text, not an image");
  WriteFile(start_ / "short.nes", "NES");
  RunResult r = Run({"-c"});  // -c with no path: *.nes in the start directory
  r = Run({"-b", "*.nes"});
  EXPECT_EQ(0, r.exit_code);
  const std::string dir = start_.generic_string() + "/";
  // Flags follow iNES byte 6: 0x45 is mapper 4 with vertical mirroring and a trainer ("V.T."),
  // 0x12 is mapper 1, horizontal, battery ("HB.."); no CHR shows as "-----". notes.nes and
  // short.nes are not images and sub/c.nes lies outside the pattern, so only two rows appear.
  EXPECT_EQ("\n" + dir + "*.nes\n" + Row("A.NES", 1, "HB..  2x16kB  -----\n") +
                Row("b.nes", 4, "V.T.  8x16kB 16x8kB\n") + "\n2 ROMs found\n\n",
            WithoutTime(r.out));
  // A loaded machine may take a second or more.
  const std::size_t at = r.out.find("\nFinished in ");
  ASSERT_NE(std::string::npos, at) << r.out;
  // at + 13 is just past "\nFinished in "; the check after this requires at least one digit before
  // the unit.
  const std::size_t end = r.out.find_first_not_of("0123456789", at + 13);
  EXPECT_GT(end, at + 13);
  const std::string unit = r.out.substr(end);
  EXPECT_TRUE(unit == " seconds.\n" || unit == " second.\n") << r.out;
}

TEST_F(Listing, KilobyteColumnsAndLongNames) {
  Image("Example Quest (U).nes", {.prg = 8, .chr = 16, .flags6 = 0x45});
  Image("A Very Long Example Title With Many Words In It And Then Some (J) [!].nes",
        {.prg = 16, .chr = 0, .flags6 = 0x12});
  RunResult r = Run({"*.nes"});
  // 8 x 16kB PRG and 16 x 8kB CHR both print as 128kB once kilobyte columns are used.
  EXPECT_NE(std::string::npos, r.out.find(Row("Example Quest (U).nes", 4, "V.T.  128kB  128kB\n")));
  EXPECT_NE(std::string::npos,
            r.out.find(Row("A Very Long Example Title With Many Words In It And", 1,
                           "HB..  256kB  -----\n     Then Some (J) [!].nes\n")));
}

TEST_F(Listing, MapperAndFlagFilters) {
  Image("m4.nes", {.flags6 = 0x40});
  Image("m4vs.nes", {.prg = 16, .flags6 = 0x40, .flags7 = 0x01});  // mapper 260
  Image("hb.nes", {.flags6 = 0x02});
  Image("vb.nes", {.flags6 = 0x03});
  // -m4 keeps only images whose mapper is exactly 4.
  RunResult r = Run({"-m4"});
  EXPECT_NE(std::string::npos, r.out.find("m4.nes "));
  EXPECT_EQ(std::string::npos, r.out.find("m4vs.nes"));
  EXPECT_NE(std::string::npos, r.out.find("\n1 ROM found\n"));
  // -fhb keeps horizontal battery images: hb.nes (0x02) passes, vb.nes (0x03, vertical) and m4.nes
  // (no battery) do not.
  r = Run({"-fhb"});
  EXPECT_NE(std::string::npos, r.out.find("hb.nes "));
  EXPECT_EQ(std::string::npos, r.out.find("vb.nes"));
  EXPECT_EQ(std::string::npos, r.out.find("m4.nes"));
}

TEST_F(Listing, MissingDirectoryAndSubdirectoryDepth) {
  std::string deep = "roms";
  // Seven nested levels, one image each; -sub reaches level 6 but not level 7, hence 6 ROMs.
  for (int level = 1; level <= 7; ++level) {
    deep += "/d" + std::to_string(level);
    Image(deep + "/level" + std::to_string(level) + ".nes", {});
  }
  RunResult r = Run({"-sub", "roms/"});
  EXPECT_NE(std::string::npos, r.out.find("level6.nes"));
  EXPECT_EQ(std::string::npos, r.out.find("level7.nes"));
  EXPECT_NE(std::string::npos, r.out.find("\n6 ROMs found\n"));
  // Subdirectories come before the directory's own entry, deeper ones after their parent.
  EXPECT_LT(r.out.find("/roms/d1/*.nes"), r.out.find("/roms/d1/d2/*.nes"));

  r = Run({"nowhere/"});
  // A missing directory is reported on its pattern line and the run still ends normally with "No
  // ROMs found".
  EXPECT_EQ("\n" + start_.generic_string() + "/nowhere/*.nes [Path Not Found]\nNo ROMs found\n\n",
            WithoutTime(r.out));
}

TEST_F(Listing, SubSkipsDuplicatesAndBackupDirectories) {
  Image("roms/a.nes", {});
  Image("Dupes/b.nes", {});
  Image("Backup/c.nes", {});
  // Under -sub, directories named Dupes and Backup are not descended into.
  RunResult r = Run({"-sub", "./"});
  EXPECT_NE(std::string::npos, r.out.find("a.nes"));
  EXPECT_EQ(std::string::npos, r.out.find("b.nes"));
  EXPECT_EQ(std::string::npos, r.out.find("c.nes"));
  r = Run({"Dupes/"});  // named alone without -sub, it is processed
  EXPECT_NE(std::string::npos, r.out.find("b.nes"));
}

// A run that may change images makes every file it is handed writable; a listing changes
// nothing, the attribute included.
TEST_F(Listing, ReadOnlyImagesBecomeWritableInAChangingRun) {
  Image("ro.nes", {});
  WriteFile(start_ / "ro.txt", "not an image");
  // The owner may write; on POSIX the other bits are kept (Windows has only the attribute).
  const fs::perms writable = OnWindows() ? fs::perms(0666) : fs::perms(0644);
  const fs::perms read_only = fs::perms(0444);
  for (const auto& [option, expected] :
       {std::pair{"", read_only}, std::pair{"-c", writable}, std::pair{"-rep", writable}}) {
    SCOPED_TRACE(option);
    // Both files are made read-only again each round, since a previous changing run left them
    // writable.
    fs::permissions(start_ / "ro.nes", fs::perms(0444));
    fs::permissions(start_ / "ro.txt", fs::perms(0444));
    std::vector<std::string> args{"*.*"};
    if (*option != '\0') {
      args.insert(args.begin(), option);
    }
    const RunResult r = Run(args);
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ(expected, fs::status(start_ / "ro.nes").permissions());
    // The text file is no image, yet a changing run makes it writable too because it matched *.*.
    EXPECT_EQ(expected, fs::status(start_ / "ro.txt").permissions());
  }
}

TEST_F(Listing, OutputFileAppendsWithRuleLine) {
  Image("a.nes", {});
  RunResult r = Run({"-o"});
  EXPECT_EQ(0, r.exit_code);
  std::string first = ReadFile(start_ / "output.txt");
  // The output file uses the native separator, while the screen listing uses generic slashes.
  const std::string dir = start_.string() + Native("/");  // as the program writes it
  EXPECT_EQ(0u, first.find("\r\n" + dir + "*.nes\r\na.nes "));
  EXPECT_NE(std::string::npos, first.find("\r\n1 ROM found\r\n\r\nFinished in "));
  Run({"-o"});
  std::string both = ReadFile(start_ / "output.txt");
  // A second run appends: a CRLF, a rule of 78 dashes and a CRLF, 82 characters, then its own
  // listing.
  EXPECT_EQ(first + "\r\n" + std::string(78, '-') + "\r\n", both.substr(0, first.size() + 82));

  r = Run({"-olist.txt"});
  // The file name given after -o is created upper-case.
  EXPECT_TRUE(fs::exists(start_ / "LIST.TXT"));
}

TEST_F(Listing, OutputFileThatCannotBeCreated) {
  Image("a.nes", {});
  fs::create_directories(start_ / "output.txt");  // a directory holds the name
  RunResult r = Run({"-o"});
  EXPECT_EQ(2, r.exit_code);
  // The failure comes before any listing, so standard output stays empty.
  EXPECT_EQ("", r.out);
  EXPECT_EQ("kelvap: Cannot create " + start_.generic_string() +
                "/output.txt: " + SystemErrorText(EISDIR) + "\n",
            r.err);
}

TEST_F(Listing, QuietModeRedirected) {
  Image("a.nes", {});
  Image("b.nes", {});
  RunResult r = Run({"-q", "-o"});
  const std::string dir = start_.generic_string() + "/";
  // The progress row is only for a terminal: nothing per image.
  EXPECT_EQ("\n" + dir + "*.nes\n\n2 ROMs found\n\n", WithoutTime(r.out));
  EXPECT_EQ(std::string::npos, r.out.find('\x1b'));  // no escape sequence in a file
  EXPECT_NE(std::string::npos, ReadFile(start_ / "output.txt").find("\r\na.nes "));
  fs::remove(start_ / "output.txt");
  // -qo keeps the per-image rows out of the output file as well.
  r = Run({"-qo", "-o"});
  EXPECT_EQ(std::string::npos, ReadFile(start_ / "output.txt").find("b.nes"));
}

TEST_F(Listing, ConfigurationFileWrittenOnFirstRun) {
  Run({"-c"});
  const std::string cfg = ReadFile(home_ / "kelvap.cfg");
  int lines = 0;
  // Counts CRLF pairs; each configuration line ends with one.
  for (std::size_t at = cfg.find("\r\n"); at != std::string::npos; at = cfg.find("\r\n", at + 2)) {
    ++lines;
  }
  EXPECT_EQ(41, lines);
  // The generated file begins with an empty DIR_BASE followed by DIR_ASIA.
  EXPECT_EQ(0u, cfg.find(Native("DIR_BASE = \r\nDIR_ASIA = Asia/\r\n")));
  EXPECT_NE(std::string::npos, cfg.find("\r\nNO_BACKUP = FALSE\r\n"));
  // A configured directory is resolved: DIR_BASE=Sorted lies in the program's directory.
  WriteFile(home_ / "kelvap.cfg", "DIR_BASE = Sorted\r\n");
  Image("a.nes", {});
  RunResult r = Run({"-c", "-sub", "./"});
  EXPECT_EQ(0, r.exit_code);
  // An existing configuration is only read: a short file is not filled out with the missing keys.
  EXPECT_EQ("DIR_BASE = Sorted\r\n", ReadFile(home_ / "kelvap.cfg"));  // read, not rewritten
}

TEST_F(Listing, UnwritableConfigurationIsFatal) {
  // A directory (with a child) takes the file's name, so it can neither be read nor replaced by a
  // file.
  fs::create_directories(home_ / "kelvap.cfg" / "x");  // neither readable nor creatable as a file
  Image("a.nes", {});
  RunResult r = Run({"-c"});
  EXPECT_EQ(2, r.exit_code);
  EXPECT_NE(std::string::npos, r.err.find("kelvap.cfg"));
  EXPECT_NE(std::string::npos, r.err.find("set KELVAP_HOME"));  // a hint where to keep them
  // The fatal error comes before any image is processed.
  EXPECT_EQ(std::string::npos, r.out.find("a.nes"));
}

TEST_F(Listing, ManyImagesInOneDirectoryAreAllListed) {
  const std::string img = MakeHeader(1, 0, 0, 0);
  // 4100 images in a single directory must all be counted.
  for (int i = 0; i < 4100; ++i) {
    WriteFile(start_ / "many" / ("g" + std::to_string(i) + ".nes"), img);
  }
  RunResult r = Run({"many/"});
  EXPECT_NE(std::string::npos, r.out.find("\n4100 ROMs found\n"));
}

TEST_F(Listing, ShellExpandedPatternsAreAllProcessed) {
  std::vector<std::string> args;
  // 250 separate name arguments, as a shell would pass them after expanding a pattern.
  for (int i = 0; i < 250; ++i) {
    const std::string name = "e" + std::to_string(i) + ".nes";
    Image(name, {});
    args.push_back(name);
  }
  RunResult r = Run(args);
  EXPECT_NE(std::string::npos, r.out.find("\n250 ROMs found\n"));
}

}  // namespace
}  // namespace kelvap::test
