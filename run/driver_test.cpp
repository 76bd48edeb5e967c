#include "run/driver.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "run/in_process_run.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

class Pass : public testing::Test {
 protected:
  void SetUp() override {
    if (!MemoryFileSystem::ServesThisPlatform()) {
      GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
    }
  }
  const std::string alpha_ = test::MakeImage({.seed = 1});
  const std::string zeta_ = test::MakeImage({.seed = 6});
  const std::vector<std::string> records_ = {test::Record("Alpha Quest", alpha_, "U")};
  // The listing line of an image with checksums.
  std::string Row(const std::string& status, const std::string& name, const std::string& image) {
    return test::Row(status, name,
                     "   0 H...   16kB    8kB " + std::string(image == alpha_ ? " U  " : "??? ") +
                         test::DataCrc(image));
  }
};

// Each entry's header line, its images in name order, a named path that gave nothing on
// standard error, then the summary.
TEST_F(Pass, ListsEachEntryThenTheSummary) {
  InProcessRun run({"-c"}, records_);
  run.files.AddFile("/c/roms/zeta.nes", zeta_);
  run.files.AddFile("/c/roms/Alpha Quest.nes", alpha_);
  run.files.AddFile("/c/roms/notes.txt", "not an image");
  EXPECT_EQ(1, PassOverPaths(run.rs, {"roms/", "none/"}));
  EXPECT_EQ(test::Lines({"", "/c/roms/*.nes", Row("* ", "Alpha Quest.nes", alpha_),
                         Row("? ", "zeta.nes", zeta_), "", "/c/none/*.nes [Path Not Found]", "",
                         "2 ROMs found", "1 ROM found in database", ""}),
            test::WithoutTime(run.screen.Out()));
  EXPECT_EQ(std::vector<std::string>{"none/: " + SystemErrorText(ENOENT)}, run.screen.Errors());
}

// A stop asked for as the first image is taken up ends the pass after it; the missing list,
// which would name every image not reached, is not written.
TEST_F(Pass, StopEndsAfterTheImageInHand) {
  InProcessRun run({"-c", "-missing"}, records_);
  run.files.AddFile("/c/Alpha Quest.nes", alpha_);
  run.files.AddFile("/c/zeta.nes", zeta_);
  run.screen.StopAtQuestion(1);
  EXPECT_EQ(130, PassOverPaths(run.rs, {}));
  EXPECT_EQ(test::Lines({"", "/c/*.nes", Row("* ", "Alpha Quest.nes", alpha_), "", "1 ROM found",
                         "1 ROM found in database", "Stopped after 1 image", ""}),
            test::WithoutTime(run.screen.Out()));
  EXPECT_EQ(
      std::vector<std::string>{
          "the missing list was not written: the run was stopped before its end"},
      run.screen.Errors());
  EXPECT_FALSE(run.files.EntryExists("/c/nes_miss.txt"));
}

// Whichever operation of a whole run fails, every image is still there once, under one name;
// the run ends with 1 when it said that something failed, with 0 when it said nothing, or at
// once with a fatal error.
TEST_F(Pass, FailureAtEachOperationLosesNoImage) {
  const std::vector<std::string> options = {"-c", "-ren", "-sort", "-missing"};
  int operations = 0;
  {
    InProcessRun run(options, records_);
    run.files.AddFile("/c/a.nes", alpha_);
    run.files.AddFile("/c/zeta.nes", zeta_);
    ASSERT_EQ(0, PassOverPaths(run.rs, {}));
    operations = run.files.Operations();
  }
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE("failing operation " + std::to_string(k));
    InProcessRun run(options, records_);
    run.files.AddFile("/c/a.nes", alpha_);
    run.files.AddFile("/c/zeta.nes", zeta_);
    run.files.FailOperation(k, EACCES);
    int code = -1;
    try {
      code = PassOverPaths(run.rs, {});
    } catch (const FatalIoError&) {
      code = 2;
    }
    std::vector<std::string> images;
    for (const auto& [path, content] : run.files.Files()) {
      if (path.ends_with(".nes")) {
        images.push_back(content);
      }
    }
    std::sort(images.begin(), images.end());
    std::vector<std::string> expected = {alpha_, zeta_};
    std::sort(expected.begin(), expected.end());
    EXPECT_TRUE(images == expected);
    if (code != 2) {
      EXPECT_EQ(run.screen.Errors().empty() ? 0 : 1, code);
    }
  }
}

}  // namespace
}  // namespace kelvap
