// End-to-end: files that are not what they seem (links, a user's own backups, FIFOs) and runs
// that end at the worst instant never cost an image, a backup or a file of the user's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

using Files = std::vector<std::string>;

class Safety : public CollectionTest {
 protected:
  const std::string game_ = MakeImage({.seed = 1});
  // Game with the other mirroring in its header, and Game's PRG bank stored twice.
  const std::string wrong_ = Flipped(game_);
  const std::string doubled_ =
      game_.substr(0, 4) + '\x02' + game_.substr(5, 16384 + 11) + game_.substr(16);

  static std::string Flipped(std::string image) {
    image[6] = static_cast<char>(image[6] ^ 0x01);
    return image;
  }
  // Paths under the start directory of the files that hold `bytes`.
  Files Holding(const std::string& bytes) const {
    Files found;
    for (const std::string& rel : FilesUnder(start_)) {
      if (!fs::is_fifo(start_ / rel) && ReadFile(start_ / rel) == bytes) {
        found.push_back(rel);
      }
    }
    return found;
  }

  // The image lies whole at `rel`, in a file of its own (not a link to it).
  void ExpectImageAt(const std::string& rel) const {
    EXPECT_FALSE(fs::is_symlink(start_ / rel)) << rel;
    EXPECT_EQ(Digest(game_), Digest(ReadFile(start_ / rel))) << rel;
  }
};

TEST_F(Safety, LinkNamedLikeAnImageInAnotherCaseNeverTakesItsPlace) {
  if (OnWindows()) {
    GTEST_SKIP() << "symbolic links: Wine cannot make them, Windows only with a privilege";
  }
  Database({Record("Game", game_, "U")});
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string image;  // where the image lies before the run
    enum { kRelative, kAbsolute, kHard } link;
    std::string image_after;
    Files tree;
  };
  const Case cases[] = {
      {"rename beside the image",
       {"-c", "-ren"},
       "Game.nes",
       Case::kRelative,
       "Game.nes",
       {"Dupes/Game.nes", "Game.nes"}},
      // Names equal but for letter case come in byte order: the image is met before the link,
      // which then leads nowhere and is left as it is.
      {"rename into the sort directory",
       {"-c", "-ren", "-sort"},
       "Game.nes",
       Case::kRelative,
       "North America/Game.nes",
       {"North America/Game.nes", "gAME.nes"}},
      {"absolute link to an image already sorted",
       {"-c", "-ren", "-sort"},
       "North America/Game.nes",
       Case::kAbsolute,
       "North America/Game.nes",
       {"Dupes/Game.nes", "North America/Game.nes"}},
      // Two names of one file on a file system that heeds case: the second name met is a
      // duplicate.
      {"hard link",
       {"-c", "-ren"},
       "Game.nes",
       Case::kHard,
       "Game.nes",
       {"Dupes/Game.nes", "Game.nes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(start_);
    File(c.image, game_);
    const fs::path link = start_ / "gAME.nes";
    if (c.link == Case::kHard) {
      fs::create_hard_link(start_ / c.image, link);
    } else {
      fs::create_symlink(c.link == Case::kAbsolute ? start_ / c.image : fs::path(c.image), link);
    }
    Run(c.args);
    EXPECT_EQ(c.tree, FilesUnder(start_));
    ExpectImageAt(c.image_after);
  }
}

// A backup name beside an image may hold a file of the user's: every rewrite moves it into the
// backup directory first, and never deletes it.
TEST_F(Safety, UsersOwnBackupFileSurvivesEveryRewrite) {
  Database({Record("Game", game_, "U")});
  const std::string mine = "my own notes, not a backup";
  // One byte to change in the image that -ips is given.
  std::string patched = game_;
  patched[100] = 'p';
  WriteFile(home_ / "fixfiles" / (DataCrc(patched) + ".ips"),
            std::string("PATCH\x00\x00\x64\x00\x01", 10) + game_[100] + "EOF");
  struct Case {
    std::vector<std::string> args;
    std::string before;
    std::string image_after;
  };
  const Case cases[] = {
      {{"-c", "-rep"}, wrong_, "Game.nes"},
      {{"-c", "-res"}, doubled_, "Game.nes"},
      {{"-c", "-ips"}, patched, "Game.nes"},
      {{"-doall"}, Flipped(doubled_), "North America/Game.nes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    fs::remove_all(start_);
    File("Game.nes", c.before);
    File("Game.bak", mine);
    RunResult r = Run(c.args);
    ExpectImageAt(c.image_after);
    EXPECT_EQ((Files{"Backup/Game.bak"}), Holding(mine));
    EXPECT_EQ((Files{"Backup/Game.ba1"}), Holding(c.before));
    EXPECT_EQ(std::string::npos, r.out.find("Unable")) << r.out;
  }
}

// A run killed before any change of a name during a rewrite (a link, a rename, an unlink), also
// on a file system without hard links: the image's name holds its whole old or its whole new
// content at every instant, the old content is never lost, and the next run finishes the work
// and reports what the killed one left.
TEST_F(Safety, KillAtAnyStepOfARewriteNeverLosesTheImageOrItsName) {
  if (OnWindows()) {
    GTEST_SKIP() << "strace and SIGKILL: POSIX only";
  }
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  Database({Record("Game", game_, "U")});
  Config({});  // written before the runs, so that only the rewrite changes names
  std::string patched = game_;
  patched[100] = 'p';
  WriteFile(home_ / "fixfiles" / (DataCrc(patched) + ".ips"),
            std::string("PATCH\x00\x00\x64\x00\x01", 10) + game_[100] + "EOF");
  struct Case {
    const char* option;
    std::string before;
  };
  const Case cases[] = {{"-rep", wrong_}, {"-res", doubled_}, {"-ips", patched}};
  const std::vector<std::string> calls = {"link",      "linkat", "rename",  "renameat",
                                          "renameat2", "unlink", "unlinkat"};
  int kills = 0;
  for (const bool hard_links : {true, false}) {
    for (const Case& c : cases) {
      for (const std::string& call : calls) {
        if (!hard_links && call == "linkat") {
          continue;
        }
        // The k-th call of this kind kills the run; the first run not killed ends the row.
        for (int k = 1;; ++k) {
          SCOPED_TRACE(std::string(c.option) + (hard_links ? "" : " without hard links") +
                       ", killed at " + call + " " + std::to_string(k));
          fs::remove_all(start_);
          File("Game.nes", c.before);
          // The leak check of a sanitizer build cannot run under a tracer.
          std::vector<std::string> strace = {
              "env",
              "ASAN_OPTIONS=detect_leaks=0",
              "strace",
              "-f",
              "-qq",
              "-o",
              "/dev/null",
              "-e",
              "inject=?" + call + ":signal=SIGKILL:when=" + std::to_string(k)};
          if (!hard_links) {
            strace.insert(strace.end(), {"-e", "inject=?linkat:error=EPERM"});
          }
          RunResult r = RunKelvap({"-c", c.option}, start_, home_, strace);
          const std::string now = ReadFile(start_ / "Game.nes");
          EXPECT_TRUE(now == c.before || now == game_) << Digest(now);
          EXPECT_FALSE(Holding(c.before).empty());
          if (r.exit_code != KilledExitCode()) {
            EXPECT_EQ(0, r.exit_code) << r.err;
            ExpectImageAt("Game.nes");
            break;
          }
          ++kills;
          const Files left = FilesUnder(start_);
          r = Run({"-c", c.option});
          ExpectImageAt("Game.nes");
          EXPECT_FALSE(Holding(c.before).empty());
          for (const std::string& rel : left) {
            if (rel.rfind(".kelvap-", 0) == 0) {
              EXPECT_TRUE(HasLine(r.out, "Leftover of an interrupted run, not deleted: " + rel))
                  << r.out;
              EXPECT_TRUE(fs::exists(start_ / rel));
            }
          }
        }
      }
    }
  }
  EXPECT_GE(kills, 12);
}

// A backup whose image is gone is reported, never deleted or taken for an image.
TEST_F(Safety, BackupWithoutItsImageIsReported) {
  File("Lost.bak", game_);
  File("Other.nes", game_);
  File("notes.bak", "no image");
  RunResult r = Run({"-c", "-rep"});
  EXPECT_TRUE(HasLine(r.out, "Backup without its image, not deleted: Lost.bak")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("notes.bak")) << r.out;
  EXPECT_EQ((Files{"Lost.bak", "Other.nes", "notes.bak"}), FilesUnder(start_));
}

// Opening a FIFO waits for a writer, and a stop request could not end that wait: one at a
// destination name must neither hold up the run nor be taken for an image.
TEST_F(Safety, FifoAtADestinationNameHoldsNothingUp) {
  if (OnWindows()) {
    GTEST_SKIP() << "FIFOs (and the timeout command): POSIX only";
  }
  Database({Record("Game", game_, "U")});
  struct Case {
    std::vector<std::string> args;
    std::string image;
    std::string fifo;
    std::string image_after;
  };
  const Case cases[] = {
      {{"-c", "-ren"}, "x.nes", "Game.nes", "Game (U).nes"},
      {{"-c", "-sort"}, "Game.nes", "North America/Game.nes", "North America/Game (U).nes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    fs::remove_all(start_);
    File(c.image, game_);
    fs::create_directories((start_ / c.fifo).parent_path());
    ASSERT_TRUE(MakeFifo(start_ / c.fifo));
    // A run that hangs is stopped, then killed, and fails here.
    RunResult r = RunKelvap(c.args, start_, home_, {"timeout", "-k", "5", "60"});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_TRUE(fs::is_fifo(start_ / c.fifo));
    ExpectImageAt(c.image_after);
  }
}

}  // namespace
}  // namespace kelvap::test
