// --undo and --history on a real disk: a run over the sample collection taken back to the byte.

#include <map>
#include <string>

#include "tests/scratch_mount.hpp"
#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

using Undo = CollectionTest;

// -doall -sub renames, repairs, resizes, sorts, moves a second copy and writes the missing
// list; --undo gives back every name and byte, with no directory left over, and --history
// lists both runs.
TEST_F(Undo, TakesBackAWholeRunOverTheSamples) {
  Samples();
  const auto before = TreeOf(start_);
  ASSERT_LT(5u, before.size());
  Run({"-doall", "-sub"});
  const auto after = TreeOf(start_);
  ASSERT_NE(before, after);
  const RunResult preview = Run({"--undo", "--dry-run"});
  EXPECT_NE(std::string::npos, preview.out.find("Would move back ")) << preview.out;
  EXPECT_EQ(after, TreeOf(start_));
  const RunResult undo = Run({"--undo"});
  EXPECT_NE(std::string::npos, undo.out.find(" changes undone")) << undo.out;
  EXPECT_NE(std::string::npos, undo.out.find("Moved back ")) << undo.out;
  EXPECT_EQ(before, TreeOf(start_));

  const RunResult history = Run({"--history"});
  EXPECT_NE(std::string::npos, history.out.find("  1  ")) << history.out;
  EXPECT_NE(std::string::npos, history.out.find("--undo of ")) << history.out;
  EXPECT_NE(std::string::npos, history.out.find("-doall -sub")) << history.out;
  // Run 2 is the run itself: undone already, so nothing is left to do, and that is said.
  const RunResult twice = Run({"--undo", "2"});
  EXPECT_NE(std::string::npos, twice.out.find("is taken back already, by run 1")) << twice.out;
  EXPECT_EQ(before, TreeOf(start_));
  (void)Run({"--undo", "9"}, 1);
}

// Images sorted onto another file system are copied there and deleted here; the undo copies
// them back.
TEST_F(Undo, BringsBackImagesMovedToAnotherFileSystem) {
  ScratchMount other(tmp_.path() / "other", "4m");
  if (!other.mounted()) {
    GTEST_SKIP() << "no second file system (mounting needs root)";
  }
  Samples();
  Config({"DIR_BASE=" + other.path().generic_string()});
  const auto before = TreeOf(start_);
  Run({"-sort", "-sub"});
  ASSERT_NE(before, TreeOf(start_));
  const RunResult undo = Run({"--undo"});
  EXPECT_EQ(before, TreeOf(start_)) << undo.out;
  EXPECT_TRUE(TreeOf(other.path()).empty()) << undo.out;
}

// --base sorts under another directory for this run only; the summary names it.
TEST_F(Undo, BaseOptionSortsUnderTheDirectoryGiven) {
  Samples("roms");
  const RunResult run = Run({"-sort", "roms/", "--base", "roms/"});
  const std::size_t under = run.out.find(" directories under ");
  ASSERT_NE(std::string::npos, under) << run.out;
  const std::string line = run.out.substr(under, run.out.find('\n', under) - under);
  // The summary names the base as the run shows paths: "/" on every system.
  EXPECT_TRUE(line.ends_with("roms/") || line.ends_with("roms" + Native("/"))) << line;
  EXPECT_TRUE(fs::is_directory(start_ / "roms" / "Europe"));
  EXPECT_FALSE(fs::exists(start_ / "Europe"));
}

}  // namespace
}  // namespace kelvap::test
