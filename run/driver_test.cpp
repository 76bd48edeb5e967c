#include "run/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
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

// Repairs that wait for their batch print what images taken one by one print, in the same
// order; their new contents are flushed together before the first takes its image's name, and
// one that cannot be put in place is told under its own image.
TEST_F(Pass, RepairsOfABatchPrintAsImagesTakenOneByOne) {
  const std::vector<std::string> options = {"-c", "-rep", "-nobackup"};
  std::vector<std::string> records;
  std::vector<std::string> wrong;  // vertical where the database says horizontal
  for (const int seed : {1, 2, 3}) {
    const std::string image = test::MakeImage({.seed = seed});
    records.push_back(test::Record("Title " + std::to_string(seed), image, "U"));
    wrong.push_back(image.substr(0, 6) + '\x01' + image.substr(7));
  }
  const std::vector<std::string> names = {"Title 1 (U).nes", "Title 2 (U).nes", "Title 3 (U).nes"};
  const auto add = [&](InProcessRun& run) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      run.files.AddFile("/c/" + names[i], wrong[i]);
    }
  };
  // The step of a run that renames the second image's new content into place.
  const auto second_rename = [&](const std::vector<std::string>& journal) {
    for (std::size_t k = 0; k < journal.size(); ++k) {
      if (journal[k].starts_with("rename") && journal[k].ends_with(names[1])) {
        return static_cast<int>(k + 1);
      }
    }
    return 0;
  };
  const auto take_alone = [&](InProcessRun& run) {
    for (const std::string& name : names) {
      ProcessImage(run.rs, name);
    }
  };
  int batched_step = 0;
  int alone_step = 0;
  {
    InProcessRun batched(options, records);
    InProcessRun alone(options, records);
    add(batched);
    add(alone);
    ASSERT_EQ(0, PassOverPaths(batched.rs, {}));
    take_alone(alone);
    const std::vector<std::string>& journal = batched.files.Journal();
    const auto syncfs = std::find_if(journal.begin(), journal.end(),
                                     [](const std::string& op) { return op.starts_with("syncfs"); });
    const auto rename = std::find_if(journal.begin(), journal.end(),
                                     [](const std::string& op) { return op.starts_with("rename"); });
    EXPECT_LT(syncfs, rename);
    EXPECT_EQ(0, std::count_if(journal.begin(), journal.end(),
                               [](const std::string& op) { return op.starts_with("fsync /c/"); }));
    batched_step = second_rename(journal);
    alone_step = second_rename(alone.files.Journal());
    ASSERT_GT(batched_step, 0);
    ASSERT_GT(alone_step, 0);
  }
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the second rename fails" : "nothing fails");
    InProcessRun batched(options, records);
    InProcessRun alone(options, records);
    add(batched);
    add(alone);
    if (fail) {
      batched.files.FailOperation(batched_step, EACCES);
      alone.files.FailOperation(alone_step, EACCES);
    }
    EXPECT_EQ(fail ? 1 : 0, PassOverPaths(batched.rs, {}));
    take_alone(alone);
    EXPECT_NE(std::string::npos, batched.screen.Out().find(alone.screen.Out()))
        << batched.screen.Out() << "\n---\n" << alone.screen.Out();
    EXPECT_EQ(alone.screen.Errors(), batched.screen.Errors());
    EXPECT_EQ(alone.files.Files(), batched.files.Files());
    EXPECT_EQ(fail ? 2 : 3, batched.rs.counters.Repaired);
  }
}

}  // namespace
}  // namespace kelvap
