// End-to-end: a run stays within what the user named and shows only what is printable. Links
// are not followed out of the tree, the program's own files are never written through a link,
// a named directory is never swapped for another, unreadable places are reported as such, and
// control characters in names never reach the screen, the output file or the log.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

using Files = std::vector<std::string>;

// Every line of `text` that holds a control character (a CR LF line end apart); empty when none.
std::string LinesWithControls(const std::string& text) {
  std::string found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    for (const char c : line) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) {
        found += "[" + line + "]";
        break;
      }
    }
    start = end + 1;
  }
  return found;
}

fs::perms ModeOf(const fs::path& path) { return fs::status(path).permissions(); }

class Containment : public CollectionTest {
 protected:
  Containment() { Database({Record("Game", game_, "U"), Record("Other", other_, "E")}); }

  const std::string game_ = MakeImage({.seed = 21});
  const std::string other_ = MakeImage({.seed = 22});
  const fs::path outside_ = tmp_.path() / "outside";
};

TEST_F(Containment, SubWalksNoDirectoryLinks) {
  if (OnWindows()) {
    GTEST_SKIP() << "symbolic links: Wine cannot make them, Windows only with a privilege";
  }
  File("col/Game.nes", game_);
  WriteFile(outside_ / "Other.nes", other_);
  fs::create_directory_symlink(".", start_ / "col" / "same");  // a loop
  fs::create_directory_symlink(outside_, start_ / "col" / "out");
  RunResult r = Run({"-c", "-sub", "col/"});
  EXPECT_EQ(Header("col") + Row("* ", "Game.nes", "   0 H...   16kB    8kB  U  " + DataCrc(game_)) +
                "\n\n1 ROM found\n1 ROM found in database\n\n",
            WithoutTime(r.out));
  // The only copy is no duplicate of itself.
  EXPECT_EQ((Files{"col/Game.nes"}), FilesUnder(start_));
}

TEST_F(Containment, NamedDirectoryWithoutImagesIsNeverReplaced) {
  File("sub/g.nes", game_);  // wrong name, unsorted: -doall would change it
  fs::create_directories(start_ / "col" / "empty");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // The missing list names every record: the run met none.
  const std::string missing =
      "Missing list written to " + start_.generic_string() + "/nes_miss.txt (4 lines)\n";
  const Case cases[] = {
      {{"-doall", "-sub", "col/"}, Header("col") + "No ROMs found\n" + missing + "\n"},
      {{"-doall", "-sub", "typo/"},
       "\n" + start_.generic_string() + "/typo/*.nes [Path Not Found]\nNo ROMs found\n" + missing +
           "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[2]);
    RunResult r = Run(c.args, 1);  // a named path without images
    EXPECT_EQ(c.out, WithoutTime(r.out));
    EXPECT_EQ((Files{"nes_miss.txt", "sub/g.nes"}), FilesUnder(start_));
  }
}

TEST_F(Containment, OwnFilesAreNeverWrittenThroughALink) {
  if (OnWindows()) {
    GTEST_SKIP() << "symbolic links: Wine cannot make them, Windows only with a privilege";
  }
  WriteFile(outside_ / "kept.txt", "the user's own text");
  const fs::path absent = outside_ / "absent.txt";
  File("x.bak", MakeImage({.flags6 = 1, .seed = 21}));  // a wrong header that cannot be repaired
  struct Case {
    const char* name;
    fs::path dir;
    std::vector<std::string> args;
    int exit_code;
  };
  const Case cases[] = {
      {"output.txt", start_, {"-o"}, 2},
      {"kelvap.log", start_, {"-rep", "-log", "*.*"}, 1},  // x.bak cannot be repaired
      // The configuration is not read through a link either: the run stops before any image.
      {"kelvap.cfg", home_, {"-rep", "-log", "*.*"}, 2},
  };
  for (const Case& c : cases) {
    for (const fs::path& target : {outside_ / "kept.txt", absent}) {
      SCOPED_TRACE(std::string(c.name) + " -> " + target.filename().generic_string());
      const fs::path link = c.dir / c.name;
      fs::remove(link);
      fs::create_symlink(target, link);
      RunResult r = RunKelvap(c.args, start_, home_);
      EXPECT_EQ(c.exit_code, r.exit_code);
      EXPECT_EQ("the user's own text", ReadFile(outside_ / "kept.txt"));
      EXPECT_FALSE(fs::exists(absent));
      EXPECT_NE(std::string::npos, (r.out + r.err).find(link.generic_string())) << r.out << r.err;
      if (c.exit_code == 2) {
        EXPECT_EQ(std::string::npos, r.out.find("x.bak")) << r.out;
      }
      fs::remove(link);
    }
  }
}

TEST_F(Containment, ModesAndTimesChangeOnTheEntryNeverThroughALink) {
  if (OnWindows()) {
    GTEST_SKIP() << "symbolic links: Wine cannot make them, Windows only with a privilege";
  }
  WriteFile(outside_ / "ro.nes", other_);
  fs::permissions(outside_ / "ro.nes", fs::perms(0444));
  WriteFile(outside_ / "old.nes", game_);
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(outside_ / "old.nes", old_time);
  fs::create_symlink(outside_ / "ro.nes", start_ / "ro.nes");
  fs::create_symlink(outside_ / "old.nes", start_ / "old.nes");
  Run({"-c", "-sort"});
  EXPECT_EQ(fs::perms(0444), ModeOf(outside_ / "ro.nes"));
  EXPECT_EQ(old_time, fs::last_write_time(outside_ / "old.nes"));
}

TEST_F(Containment, ControlCharactersNeverReachScreenFileOrLog) {
  if (OnWindows()) {
    GTEST_SKIP() << "Windows allows no control characters in file names";
  }
  Database({Record("Evil\x1b]0:pwned\x07 \x9b"
                   "2J Game",
                   game_, "U"),
            Record("Other", other_, "E")});
  const std::string dir = "d\x1b[1m";
  File(dir + "/a\x1b[2J\r.nes", game_);  // wrong name: -i shows the database's name
  File(dir + "/e\x1b[5m.bak", MakeImage({.flags6 = 1, .seed = 22}));  // repair refused: logged
  File(dir + "/long name with an escape \x1b[31m and \x9b more words.nes", MakeImage({}));
  RunResult r = Run({"-c", "-i", "-rep", "-o", "-log", dir + "/*.*"}, 1);
  const std::string output = ReadFile(start_ / "output.txt");
  const std::string log = ReadFile(start_ / "kelvap.log");
  EXPECT_EQ("", LinesWithControls(r.out));
  EXPECT_EQ("", LinesWithControls(output));
  EXPECT_EQ("", LinesWithControls(log));
  EXPECT_TRUE(HasLine(r.out, start_.generic_string() + "/d?[1m/*.*")) << r.out;
  EXPECT_NE(std::string::npos, log.find("/d?[1m/e?[5m.bak:")) << log;
  EXPECT_EQ("", LinesWithControls(r.err));
  // A name's own ESC splits no line: the long name breaks at a blank, as any other.
  EXPECT_TRUE(HasLine(r.out, Row("? ", "long name with an escape ?[31m and ?",
                                 "   0 H...   16kB    8kB ??? " + DataCrc(MakeImage({})))))
      << r.out;
  EXPECT_TRUE(HasLine(r.out, "     more words.nes")) << r.out;
  EXPECT_TRUE(HasLine(
      r.out, Row("  ", "Evil_]0:pwned_ _2J Game", "   0 H...   16kB    8kB") + "   Bad [N---]"))
      << r.out;
}

TEST_F(Containment, WindowTitleShowsNoControlCharacters) {
  if (OnWindows()) {
    GTEST_SKIP() << "a pseudo-terminal (python3's pty) exists only on POSIX";
  }
  // BEL would end the title sequence early, and 0x9B (alone or in UTF-8) starts another.
  File(
      "a\x1b[2J\a\x9b\xc2\x9b"
      "b.nes",
      game_);
  // The title is set only on a terminal: the run gets one of its own.
  RunResult r =
      RunKelvap({"-c"}, start_, home_,
                {"env", "TERM=xterm", "python3", "-c", "import pty, sys; pty.spawn(sys.argv[1:])"});
  EXPECT_NE(std::string::npos, r.out.find("\x1b]0;Kelvap - a?[2J???b\a")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find('\x9b')) << r.out;
}

// Permissions count only for a user other than root: the runs drop to "nobody".
class Unreadable : public Containment {
 protected:
  void SetUp() override {
    if (OnWindows()) {
      GTEST_SKIP() << "POSIX users and permission bits (setpriv)";
    }
    if (!RunningAsRoot()) {
      GTEST_SKIP() << "needs root to run as another user";
    }
    for (const fs::path& dir : {tmp_.path(), home_, start_}) {
      fs::permissions(dir, fs::perms(0755));
    }
    Config({});
    // A copy of the binary that "nobody" may run, wherever the build tree lies.
    fs::copy_file(KelvapBinary(), binary_);
    if (RunAsNobody({"--version"}).exit_code != 0) {
      GTEST_SKIP() << "the user nobody cannot run the program here";
    }
  }
  // The wrapper's shell drops the usual binary's path and runs the copy with the arguments.
  RunResult RunAsNobody(const std::vector<std::string>& args) {
    return RunKelvap(
        args, start_, home_,
        {"setpriv", "--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
         "--clear-groups", "sh", "-c", "shift; exec \"$0\" \"$@\"", binary_.generic_string()});
  }
  static constexpr int kNobody = 65534;
  const fs::path binary_ = tmp_.path() / "kelvap";
};

TEST_F(Unreadable, DirectoriesAreReportedAsDenied) {
  File("locked/a.nes", game_);
  File("noread/a.nes", game_);
  File("noenter/a.nes", game_);
  File("col/hidden/a.nes", game_);
  fs::permissions(start_ / "locked", fs::perms::none);
  fs::permissions(start_ / "noread", fs::perms(0311));   // may be entered, not listed
  fs::permissions(start_ / "noenter", fs::perms(0744));  // may be listed, not entered
  fs::permissions(start_ / "col" / "hidden", fs::perms::none);
  RunResult r = RunAsNobody({"locked/", "noread/", "noenter/"});
  EXPECT_TRUE(HasLine(r.out, start_.generic_string() + "/locked/*.nes [Access Denied]")) << r.out;
  EXPECT_TRUE(HasLine(r.out, start_.generic_string() + "/noread/*.nes [Access Denied]")) << r.out;
  EXPECT_TRUE(HasLine(r.out, start_.generic_string() + "/noenter/*.nes [Access Denied]")) << r.out;
  r = RunAsNobody({"-sub", "col/"});
  EXPECT_TRUE(HasLine(r.out, start_.generic_string() + "/col/hidden/*.nes [Access Denied]"))
      << r.out;
}

TEST_F(Unreadable, ConfigurationIsNeverReplacedByDefaults) {
  // The user's own file, which the user may write but not read.
  Config({"DIR_BASE = Sorted"});
  ASSERT_TRUE(GiveToUser(home_ / "kelvap.cfg", kNobody));
  fs::permissions(home_ / "kelvap.cfg", fs::perms::owner_write);
  File("g.nes", game_);
  fs::permissions(start_, fs::perms(0777));  // a rename would be possible
  RunResult r = RunAsNobody({"-ren"});
  EXPECT_EQ(2, r.exit_code) << r.out;
  EXPECT_NE(std::string::npos,
            r.err.find((home_ / "kelvap.cfg").generic_string() + ": Permission denied"))
      << r.err;
  EXPECT_EQ(std::string::npos, r.out.find("g.nes"));
  EXPECT_EQ((Files{"g.nes"}), FilesUnder(start_));
  EXPECT_EQ("DIR_BASE = Sorted\r\n", ReadFile(home_ / "kelvap.cfg"));
}

}  // namespace
}  // namespace kelvap::test
