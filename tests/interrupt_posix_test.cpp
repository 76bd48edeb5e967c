// End-to-end: stop requests by signal, and what reaches a terminal. A run is held in the
// middle by a full output pipe, so a signal always arrives while images remain.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

class Interrupt : public CollectionTest {
 protected:
  // Enough images that their listing overflows the pipe several times.
  Interrupt() {
    const std::string image = MakeHeader(1, 0, 0, 0);
    for (int i = 0; i < kImages; ++i) {
      File("many/g" + std::to_string(1000 + i) + ".nes", image);
    }
    Database({Record("Other", MakeImage({}), "U")});  // a database, so stderr has no hint
  }
  static constexpr int kImages = 3000;
};

TEST_F(Interrupt, SignalStopsAfterTheImageInHandAndWritesNoMissingList) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    RunningKelvap run({"-c", "-missing", "many/"}, start_, home_);
    ASSERT_TRUE(run.WaitForBlockedOutput());
    run.Signal(sig);
    const RunResult r = run.Finish();
    EXPECT_EQ(130, r.exit_code);
    EXPECT_EQ("kelvap: the missing list was not written: the run was stopped before its end\n",
              r.err);
    EXPECT_FALSE(fs::exists(start_ / "nes_miss.txt"));
    // The summary tells how far the run got.
    const std::size_t at = r.out.find("\nStopped after ");
    ASSERT_NE(std::string::npos, at) << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
    const int images = std::stoi(r.out.substr(at + 15));
    EXPECT_GT(images, 0);
    EXPECT_LT(images, kImages);
    EXPECT_TRUE(HasLine(r.out, std::to_string(images) + " ROMs found"));
    EXPECT_NE(std::string::npos, r.out.find(" images\n\nFinished in ", at));
  }
}

TEST_F(Interrupt, SecondCtrlCEndsAtOnce) {
  RunningKelvap run({"-c", "many/"}, start_, home_);
  ASSERT_TRUE(run.WaitForBlockedOutput());
  run.Signal(SIGINT);
  usleep(100 * 1000);
  EXPECT_TRUE(run.StillRunning());  // held by the pipe: the first stop waits for the image
  run.Signal(SIGINT);
  const RunResult r = run.Finish();
  EXPECT_EQ(130, r.exit_code);
  EXPECT_EQ("\nkelvap: stopped at once\n", r.err);
  EXPECT_EQ(std::string::npos, r.out.find("Finished in"));
}

// A reader that leaves early (a pager quit, "| head") ends the run quietly after the image in
// hand: no message, the exit code of a tool that SIGPIPE ended, every image before it sorted and
// none after, and the output file whole, with its summary.
TEST_F(Interrupt, ReaderLeavingEndsTheRunQuietlyAfterTheImageInHand) {
  const RunResult r =
      RunKelvap({"-c", "-sort", "-o", "many/"}, start_, home_,
                {"bash", "-c", "set -o pipefail; \"$@\" | head -c 100 >/dev/null", "pager"});
  EXPECT_EQ(141, r.exit_code);
  EXPECT_EQ("", r.err);
  // The images are bad dumps (shorter than their headers say), sorted in name order.
  const std::vector<std::string> sorted = FilesUnder(start_ / "Bad");
  const int done = static_cast<int>(sorted.size());
  ASSERT_GT(done, 0);
  ASSERT_LT(done, kImages);
  for (int i = 0; i < done; ++i) {
    ASSERT_EQ("g" + std::to_string(1000 + i) + ".nes", sorted[static_cast<std::size_t>(i)]);
  }
  EXPECT_EQ(static_cast<std::size_t>(kImages - done), FilesUnder(start_ / "many").size());
  const std::string file = ReadFile(start_ / "output.txt");
  EXPECT_NE(std::string::npos, file.find("\r\nb g" + std::to_string(999 + done) + ".nes "));
  EXPECT_EQ(std::string::npos, file.find("g" + std::to_string(1000 + done) + ".nes"));
  EXPECT_NE(std::string::npos, file.find("\r\n" + std::to_string(done) + " ROMs found\r\n"));
  EXPECT_NE(std::string::npos,
            file.find("\r\nStopped after " + std::to_string(done) + " images\r\n\r\nFinished in "));
}

// The terminal is touched only when standard input and output are terminals and TERM is not
// dumb: the title (saved first, given back at the end) and the progress row of a long run.
TEST_F(Interrupt, TerminalSequencesOnlyOnAnInteractiveTerminal) {
  File("a.nes", MakeImage({}));
  auto in_terminal = [&](const std::string& term) {
    return RunKelvap(
        {"-q", "a.nes"}, start_, home_,
        {"env", "TERM=" + term, "python3", "-c", "import pty, sys; pty.spawn(sys.argv[1:])"});
  };
  RunResult r = in_terminal("xterm");
  EXPECT_EQ(0, r.exit_code);
  EXPECT_NE(std::string::npos, r.out.find("\x1b[22;0t\x1b]0;Kelvap\a")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("1 ROM found")) << r.out;
  EXPECT_LT(r.out.find("Finished in"), r.out.find("\x1b[23;0t")) << r.out;
  r = in_terminal("dumb");
  EXPECT_EQ(0, r.exit_code);
  EXPECT_EQ(std::string::npos, r.out.find('\x1b')) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("1 ROM found")) << r.out;
}

}  // namespace
}  // namespace kelvap::test
