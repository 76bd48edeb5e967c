// End-to-end: what the command line does before any image is touched: the long options, the
// unknown options, and the exit codes of whole runs.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

class CommandLine : public CollectionTest {};

TEST_F(CommandLine, LongOptionsAndBadUsage) {
  File("roms/a.nes", MakeImage({}));
  File("-odd.nes", MakeImage({.seed = 2}));
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> out_lines;  // lines stdout holds
    std::string err;                     // stderr, exactly
  };
  const std::string help = "type kelvap --help for the options\n";
  const Case cases[] = {
      {{"--help", "roms/"},
       0,
       {"usage: kelvap [options] [path ...]",
        "  -ren[uscltp]      rename known images to their "
        "database names",
        "  --version         show the version, the build and where the data "
        "files are kept"},
       ""},
      {{"--version"},
       0,
       {"kelvap 1.1", "data files: " + home_.generic_string() + "/ (KELVAP_HOME)"},
       ""},
      {{"-c", "-reapir", "roms/"},
       2,
       {},
       "kelvap: unknown option -reapir (the closest option is -repair)\nkelvap: " + help},
      {{"--dryrun", "-sort", "roms/"},
       2,
       {},
       "kelvap: unknown option --dryrun (the closest option is --dry-run)\nkelvap: " + help},
      {{"-sort", "--help=yes", "roms/"},
       2,
       {},
       "kelvap: option --help takes no value\nkelvap: " + help},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1 % c.args.size()]);
    const RunResult r = RunKelvap(c.args, start_, home_);
    EXPECT_EQ(c.exit_code, r.exit_code);
    EXPECT_EQ(c.err, r.err);
    for (const std::string& line : c.out_lines) {
      EXPECT_TRUE(HasLine(r.out, line)) << line << "\nin:\n" << r.out;
    }
    if (c.out_lines.empty()) {
      EXPECT_EQ("", r.out);
    }
    // Nothing was read, created or moved.
    EXPECT_EQ((std::vector<std::string>{"-odd.nes", "roms/a.nes"}), FilesUnder(start_));
    EXPECT_EQ(std::vector<std::string>{}, FilesUnder(home_));
  }
}

// Named paths that give no image: one line each on standard error, exit code 1; the listing
// itself stays as it is.
TEST_F(CommandLine, ExitCodesOfNamedPaths) {
  File("roms/a.nes", MakeImage({}));
  File("notes.txt", "not an image");
  fs::create_directories(start_ / "empty");
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  const std::string missing = ": " + SystemErrorText(ENOENT) + "\n";
  Database({Record("Other", MakeImage({}), "U")});  // -c without one would tell how to make one
  std::vector<Case> cases = {
      {{"roms/"}, 0, ""},
      {{"-m4", "roms/a.nes"}, 0, ""},  // an image the filter leaves out is still an image
      {{"-c"}, 0, ""},                 // no path named: *.nes here, which holds none
      {{"roms/", "nothere.nes"}, 1, "kelvap: nothere.nes" + missing},
      {{"notes.txt"}, 1, "kelvap: notes.txt: not an iNES image\n"},
      {{"nowhere/"}, 1, "kelvap: nowhere/" + missing},
      {{"-sub", "nowhere/"}, 1, "kelvap: nowhere/" + missing},
      {{"empty/", "-sub"}, 1, "kelvap: empty/: no image found\n"},
      {{"roms/*.txt"}, 1, "kelvap: roms/*.txt: no image found\n"},
      {{"roms"},
       1,
       "kelvap: roms: a directory; name it with a \"/\" at the end to list its images\n"},
  };
  if (!OnWindows()) {  // names over the system's limit, where the limit is the file system's
    const std::string too_long = ": " + SystemErrorText(ENAMETOOLONG) + "\n";
    const std::string long_name(300, 'a');
    cases.push_back({{long_name + ".nes"}, 1, "kelvap: " + long_name + ".nes" + too_long});
    cases.push_back({{long_name + "/"}, 1, "kelvap: " + long_name + "/" + too_long});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = RunKelvap(c.args, start_, home_);
    EXPECT_EQ(c.exit_code, r.exit_code);
    EXPECT_EQ(c.err, r.err);
    EXPECT_NE(std::string::npos, r.out.find("\nFinished in ")) << r.out;
  }
  const RunResult r = RunKelvap({"nowhere/"}, start_, home_);
  EXPECT_EQ("\n" + start_.generic_string() + "/nowhere/*.nes [Path Not Found]\nNo ROMs found\n\n",
            WithoutTime(r.out));
}

TEST_F(CommandLine, ArgumentsAfterDoubleDashArePaths) {
  File("-odd.nes", MakeImage({}));
  const RunResult r = Run({"-b", "--", "-odd.nes"});
  EXPECT_EQ(0u, r.out.find(Header("", "-odd.nes") + "-odd.nes "));
}

}  // namespace
}  // namespace kelvap::test
