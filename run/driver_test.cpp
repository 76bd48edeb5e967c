#include "run/driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "run/in_process_run.hpp"
#include "run/pipeline.hpp"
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
  const std::vector<std::string> options = {"-c", "-rep"};
  std::vector<std::string> records;
  std::vector<std::string> wrong;  // vertical where the database says horizontal
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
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
  // What a run left and printed; one run at a time, as each makes its file system the active one.
  struct Result {
    std::string out;
    std::vector<std::string> errors;
    MemoryFileSystem::Snapshot files;
    std::vector<std::string> journal;
    int repaired = 0;
  };
  const auto run = [&](bool in_batches, int fail_at, int exit_code = 0) {
    InProcessRun run(options, records);
    add(run);
    if (fail_at > 0) {
      run.files.FailOperation(fail_at, EACCES);
    }
    if (in_batches) {
      EXPECT_EQ(exit_code, PassOverPaths(run.rs, {}));
    } else {
      for (const std::string& name : names) {
        ProcessImage(run.rs, name);
      }
    }
    return Result{run.screen.Out(), run.screen.Errors(), run.files.Files(), run.files.Journal(),
                  run.rs.counters.Repaired};
  };
  const Result batched = run(true, 0);
  const auto syncfs = std::find_if(batched.journal.begin(), batched.journal.end(),
                                   [](const std::string& op) { return op.starts_with("syncfs"); });
  const auto rename = std::find_if(batched.journal.begin(), batched.journal.end(),
                                   [](const std::string& op) { return op.starts_with("rename"); });
  EXPECT_LT(syncfs, rename);
  EXPECT_EQ(0, std::count_if(batched.journal.begin(), batched.journal.end(),
                             [](const std::string& op) { return op.starts_with("fsync /c/"); }));
  const int batched_step = second_rename(batched.journal);
  const int alone_step = second_rename(run(false, 0).journal);
  ASSERT_GT(batched_step, 0);
  ASSERT_GT(alone_step, 0);
  for (const bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "the second rename fails" : "nothing fails");
    const Result in_batch = run(true, fail ? batched_step : 0, fail ? 1 : 0);
    const Result alone = run(false, fail ? alone_step : 0);
    EXPECT_NE(std::string::npos, in_batch.out.find(alone.out))
        << in_batch.out << "\n---\n" << alone.out;
    EXPECT_EQ(alone.errors, in_batch.errors);
    EXPECT_EQ(alone.files, in_batch.files);
    EXPECT_EQ(fail ? 2 : 3, in_batch.repaired);
  }
  // A failed flush of the whole file system is followed by each file's own flush.
  const Result flushed_alone = run(true, static_cast<int>(syncfs - batched.journal.begin()) + 1);
  EXPECT_EQ(test::WithoutTime(batched.out), test::WithoutTime(flushed_alone.out));
  EXPECT_EQ(batched.files, flushed_alone.files);
  EXPECT_EQ(3, std::count_if(flushed_alone.journal.begin(), flushed_alone.journal.end(),
                             [](const std::string& op) { return op.starts_with("fsync /c/"); }));
}

}  // namespace
}  // namespace kelvap
