#include "run/image_move.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "run/in_process_run.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using Kind = MoveResult::Kind;
using Snapshot = MemoryFileSystem::Snapshot;

class ImageMove : public testing::Test {
 protected:
  void SetUp() override {
    if (!MemoryFileSystem::ServesThisPlatform()) {
      GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
    }
  }
  // The image in hand, /c/`name`, holding `image`, with the region text " (E)".
  static ImageWork Work(const std::string& name, const std::string& image) {
    ImageWork w;
    w.name = name;
    w.path = std::string(InProcessRun::kStartDir) + name;
    w.sums.FileCrc = test::DataCrc(image);
    w.FileHdr.Tags = "0010000000";
    return w;
  }
  const std::string image_ = test::MakeImage({.seed = 1});
  const std::string other_ = test::MakeImage({.seed = 2});
};

// At a name another image holds, the one in hand goes on as the images compare: a second copy
// into the duplicates directory, another image under the name with the region text toggled,
// and where that is held by another image too, nowhere.
TEST_F(ImageMove, HeldNameComparedWithTheImageThere) {
  struct Case {
    const char* why;
    const char* name;  // of the image in hand, in /c/
    const char* dst;
    Snapshot held;  // besides the image in hand
    Kind kind;
    const char* path;  // where the image is afterwards
    bool seen;         // its record counts as met
    std::string failure;
  };
  const Case cases[] = {
      {"free name", "x.nes", "/c/Game.nes", {}, Kind::kMoved, "/c/Game.nes", true, ""},
      {"the same image there: a second copy",
       "x.nes",
       "/c/Sort/Game.nes",
       {{"/c/Sort/Game.nes", image_}},
       Kind::kMoved,
       "/c/Dupes/Game.nes",
       false,
       ""},
      {"the same image in the duplicates already: numbered there",
       "x.nes",
       "/c/Sort/Game.nes",
       {{"/c/Sort/Game.nes", image_}, {"/c/Dupes/Game.nes", other_}},
       Kind::kMoved,
       "/c/Dupes/Game.ne1",
       false,
       ""},
      {"another image there: the region text added",
       "x.nes",
       "/c/Sort/Game.nes",
       {{"/c/Sort/Game.nes", other_}},
       Kind::kMoved,
       "/c/Sort/Game (E).nes",
       true,
       ""},
      {"another image there: the region text removed, in any letter case",
       "x.nes",
       "/c/Sort/Game (e).nes",
       {{"/c/Sort/Game (e).nes", other_}},
       Kind::kMoved,
       "/c/Sort/Game.nes",
       true,
       ""},
      {"the toggled name holds the same image",
       "x.nes",
       "/c/Sort/Game.nes",
       {{"/c/Sort/Game.nes", other_}, {"/c/Sort/Game (E).nes", image_}},
       Kind::kMoved,
       "/c/Dupes/Game.nes",
       false,
       ""},
      {"both names hold other images",
       "x.nes",
       "/c/Game.nes",
       {{"/c/Game.nes", other_}, {"/c/Game (E).nes", other_}},
       Kind::kNameTaken,
       "/c/x.nes",
       true,
       "Unable to rename x.nes to Game.nes in /c/: the name is taken by another image"},
      {"the toggled name is the image's own",
       "Game (E).nes",
       "/c/Game.nes",
       {{"/c/Game.nes", other_}},
       Kind::kNameTaken,
       "/c/Game (E).nes",
       true,
       "Unable to rename Game (E).nes to Game.nes in /c/: the name is taken by another image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InProcessRun run({"-c"}, {});
    run.files.AddFile(std::string("/c/") + c.name, image_);
    for (const auto& [path, content] : c.held) {
      run.files.AddFile(path, content);
    }
    ImageWork w = Work(c.name, image_);
    const MoveResult result = MoveImage(run.rs, w, c.dst);
    EXPECT_EQ(c.kind, result.kind());
    const Snapshot files = run.files.Files();
    ASSERT_EQ(1u, files.count(c.path));
    EXPECT_EQ(image_, files.at(c.path));
    EXPECT_EQ(c.seen, w.mark_seen);
    EXPECT_EQ(c.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.failure},
              run.screen.Errors());
  }
}

// An image without region text refuses a name held by another image at once.
TEST_F(ImageMove, NoRegionTextNoSecondName) {
  InProcessRun run({"-c"}, {});
  run.files.AddFile("/c/x.nes", image_);
  run.files.AddFile("/c/Game.nes", other_);
  ImageWork w = Work("x.nes", image_);
  w.FileHdr.Tags = "0000000000";
  EXPECT_EQ(Kind::kNameTaken, MoveImage(run.rs, w, "/c/Game.nes").kind());
  EXPECT_TRUE(run.files.Journal().empty());
}

// A failure at each operation of a move into a new directory: the image stays whole where it
// was, and the line names the files and the reason; a time stamp that cannot be set fails
// nothing.
TEST_F(ImageMove, FailureAtEachOperation) {
  const std::string io = SystemErrorText(EIO);
  struct Case {
    const char* dst;
    int k;  // the operation that fails
    const char* operation;
    Kind kind;
    std::string failure;
  };
  const Case cases[] = {
      {"/c/Sort/", 1, "mkdir /c/Sort", Kind::kNoDirectory,
       "Unable to move x.nes from /c/ to /c/Sort/: cannot create the directory: " + io},
      {"/c/Sort/", 2, "rename /c/x.nes /c/Sort/x.nes", Kind::kSystemError,
       "Unable to move x.nes from /c/ to /c/Sort/: " + io},
      {"/c/Sort/", 3, "touch /c/Sort/x.nes", Kind::kMoved, ""},
      {"/c/Sort/Game.nes", 1, "mkdir /c/Sort", Kind::kNoDirectory,
       "Unable to move /c/x.nes to /c/Sort/Game.nes: cannot create the directory: " + io},
      {"/c/Sort/Game.nes", 2, "rename /c/x.nes /c/Sort/Game.nes", Kind::kSystemError,
       "Unable to move /c/x.nes to /c/Sort/Game.nes: " + io},
      {"/c/Game.nes", 1, "rename /c/x.nes /c/Game.nes", Kind::kSystemError,
       "Unable to rename x.nes to Game.nes in /c/: " + io},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dst) + ", failing: " + c.operation);
    InProcessRun run({"-c"}, {});
    run.files.AddFile("/c/x.nes", image_);
    run.files.FailOperation(c.k, EIO);
    ImageWork w = Work("x.nes", image_);
    const MoveResult result = MoveImage(run.rs, w, c.dst);
    EXPECT_EQ(c.kind, result.kind());
    ASSERT_LE(static_cast<std::size_t>(c.k), run.files.Journal().size());
    EXPECT_EQ(c.operation, run.files.Journal()[static_cast<std::size_t>(c.k - 1)]);
    const Snapshot files = run.files.Files();
    ASSERT_EQ(1u, files.size());
    EXPECT_EQ(image_, files.begin()->second);
    EXPECT_EQ(c.failure.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.failure},
              run.screen.Errors());
  }
}

}  // namespace
}  // namespace kelvap
