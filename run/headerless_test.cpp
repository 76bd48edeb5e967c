// Headerless images in the pipeline: the data of a catalogued dump without its header, found by
// the checksum of all its bytes, listed, judged, moved, and given its header by -rep.

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "reports/listing_line.hpp"
#include "run/in_process_run.hpp"
#include "run/pipeline.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using Snapshot = MemoryFileSystem::Snapshot;

class Headerless : public testing::Test {
 protected:
  void SetUp() override {
    if (!MemoryFileSystem::ServesThisPlatform()) {
      GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
    }
  }

  // A run over /c/ with the records of Alpha Quest (header known) and Beta Game (not known),
  // holding the files given.
  std::unique_ptr<InProcessRun> StartRun(const std::vector<std::string>& options,
                                         const Snapshot& files) const {
    auto run = std::make_unique<InProcessRun>(
        options, std::vector<std::string>{test::Record("Alpha Quest", alpha_, "U"), beta_record_});
    for (const auto& [path, content] : files) {
      run->files.AddFile(path, content);
    }
    return run;
  }

  // Each name in turn, as the pass hands them over.
  static void Process(InProcessRun& run, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      ProcessImage(run.rs, name);
    }
  }

  // The listing's columns after the name, for the header and region shown.
  static std::string Columns(const std::string& tags, const std::string& crc) {
    return "   0 H...   16kB    8kB" + RegionColumn(tags) + crc;
  }

  const std::string alpha_ = test::MakeImage({.seed = 1});
  const std::string alpha_data_ = alpha_.substr(16);
  // A dump whose header no catalogue knows: one PRG and one CHR bank of data.
  const std::string beta_data_ = test::MakeImage({.seed = 7}).substr(16);
  const std::string beta_record_ =
      "?" + test::CrcText(beta_data_) + ";;Beta Game;;;;;J;" + std::to_string(beta_data_.size());
};

TEST_F(Headerless, ListedWithAMarkOfItsOwnOrPassedOver) {
  std::string changed = alpha_data_;
  changed[100] ^= 1;
  struct Case {
    const char* why;
    std::vector<std::string> options;
    std::string name;
    std::string content;
    std::string line;  // empty: passed over
    int images = 1;    // files taken for images: -u passes over a known one after that
  };
  const Case cases[] = {
      {"the data of a record: the record's header is shown", {"-c"}, "x.unh", alpha_data_,
       test::Row("h ", "x.unh", Columns("0100000000", test::CrcText(alpha_data_)))},
      {"any extension, .nes too", {"-c"}, "Alpha Quest.nes", alpha_data_,
       test::Row("h ", "Alpha Quest.nes", Columns("0100000000", test::CrcText(alpha_data_)))},
      {"a record of no known header: the data as banks", {"-c"}, "y.bin", beta_data_,
       test::Row("h ", "y.bin", Columns("1000000000", test::CrcText(beta_data_)))},
      {"a changed byte: not a record's data", {"-c"}, "x.unh", changed, "", 0},
      {"the checksum of a record, another size", {"-c"}, "z.unh",
       test::WithCrc(std::string(8192, 'z'), test::CrcText(beta_data_)), "", 0},
      {"without checksums nothing is looked up", {}, "x.unh", alpha_data_, "", 0},
      {"-u lists only unknown images", {"-u"}, "x.unh", alpha_data_, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::unique_ptr<InProcessRun> run = StartRun(c.options, {{"/c/" + c.name, c.content}});
    Process(*run, {c.name});
    EXPECT_EQ(c.line.empty() ? "" : c.line + "\n", run->screen.Out());
    EXPECT_EQ(c.images, run->rs.counters.Images);
    EXPECT_TRUE(run->files.Journal().empty());
  }
}

// The name is checked with the image's own extension; the header is missing, so -i shows the
// record's line with H (and N for a name that is not the record's).
TEST_F(Headerless, NameCheckedWithItsOwnExtension) {
  const std::unique_ptr<InProcessRun> run =
      StartRun({"-c", "-i"}, {{"/c/x.unh", alpha_data_}, {"/c/Alpha Quest.unh", alpha_data_},
                              {"/c/Beta Game.unh", beta_data_}});
  Process(*run, {"x.unh", "Alpha Quest.unh", "Beta Game.unh"});
  const std::string crc = test::CrcText(alpha_data_);
  EXPECT_EQ(
      test::Row("h ", "x.unh", Columns("0100000000", crc)) + "\n" +
          test::Row("  ", "Alpha Quest", "   0 H...   16kB    8kB   Bad [NH--]") + "\n\n" +
          test::Row("d ", "Alpha Quest.unh", Columns("0100000000", crc)) + "\n" +
          test::Row("  ", "Alpha Quest", "   0 H...   16kB    8kB   Bad [-H--]") + "\n\n" +
          test::Row("h ", "Beta Game.unh", Columns("1000000000", test::CrcText(beta_data_))) +
          "\n",
      run->screen.Out());
  // The second copy went into the duplicates directory; the record is met.
  EXPECT_EQ(1u, run->files.Files().count("/c/Dupes/Alpha Quest.unh"));
  EXPECT_TRUE(run->rs.db.Record(FindByImageCrc(run->rs.db, crc)).Seen);
}

// -rep writes the record's header and the data as a .nes file; the old file is the backup.
// Without -rep a rename keeps the extension: a file named .nes has a header.
TEST_F(Headerless, RepairGivesTheHeaderAndANesName) {
  const std::string mine = "the user's own file";
  struct Case {
    const char* why;
    std::vector<std::string> options;
    std::string name;  // in /c/
    Snapshot before;
    Snapshot after;
    const char* error = nullptr;
  };
  const Case cases[] = {
      {"the header, .nes, and the backup",
       {"-c", "-rep"},
       "x.unh",
       {{"/c/x.unh", alpha_data_}},
       {{"/c/x.nes", alpha_}, {"/c/Backup/x.bak", alpha_data_}}},
      {"no backup",
       {"-c", "-rep", "-nobackup"},
       "x.bin",
       {{"/c/x.bin", alpha_data_}},
       {{"/c/x.nes", alpha_}}},
      {"already named .nes: rewritten in place",
       {"-c", "-rep"},
       "x.nes",
       {{"/c/x.nes", alpha_data_}},
       {{"/c/x.nes", alpha_}, {"/c/Backup/x.bak", alpha_data_}}},
      {"then renamed and sorted",
       {"-c", "-rep", "-ren", "-sort"},
       "x.unh",
       {{"/c/x.unh", alpha_data_}},
       {{"/c/North America/Alpha Quest.nes", alpha_}, {"/c/Backup/x.bak", alpha_data_}}},
      {"named right but for the extension",
       {"-c", "-rep", "-ren"},
       "Alpha Quest.unh",
       {{"/c/Alpha Quest.unh", alpha_data_}},
       {{"/c/Alpha Quest.nes", alpha_}, {"/c/Backup/Alpha Quest.bak", alpha_data_}}},
      {"renamed without -rep: still headerless, its extension kept",
       {"-c", "-ren"},
       "x.unh",
       {{"/c/x.unh", alpha_data_}},
       {{"/c/Alpha Quest.unh", alpha_data_}}},
      {"the .nes name is taken: nothing changes",
       {"-c", "-rep"},
       "x.unh",
       {{"/c/x.unh", alpha_data_}, {"/c/x.nes", mine}},
       {{"/c/x.unh", alpha_data_}, {"/c/x.nes", mine}},
       "Unable to repair /c/x.unh: x.nes is taken"},
      {"the .nes name holds this image with a header already",
       {"-c", "-rep"},
       "x.unh",
       {{"/c/x.unh", alpha_data_}, {"/c/x.nes", alpha_}},
       {{"/c/x.unh", alpha_data_}, {"/c/x.nes", alpha_}},
       "Unable to repair /c/x.unh: x.nes is taken by this image with a header: x.unh is a second "
       "copy"},
      {"a .bak file is never rewritten",
       {"-c", "-rep"},
       "x.bak",
       {{"/c/x.bak", alpha_data_}},
       {{"/c/x.bak", alpha_data_}},
       "Unable to repair /c/x.bak: a .bak file is a backup and is never rewritten"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::unique_ptr<InProcessRun> run = StartRun(c.options, c.before);
    Process(*run, {c.name});
    EXPECT_EQ(c.after, run->files.Files());
    if (c.error != nullptr) {
      EXPECT_EQ(std::vector<std::string>{c.error}, run->screen.Errors());
      EXPECT_EQ(0, run->rs.counters.Repaired);
    } else {
      EXPECT_TRUE(run->screen.Errors().empty());
    }
  }
}

// A record that knows no header gives none: the image is left as it is, with the note.
TEST_F(Headerless, NoHeaderKnownLeavesItWithANote) {
  const std::unique_ptr<InProcessRun> run =
      StartRun({"-c", "-rep"}, {{"/c/Beta Game.unh", beta_data_}});
  Process(*run, {"Beta Game.unh"});
  EXPECT_EQ(
      test::Row("h ", "Beta Game.unh", Columns("1000000000", test::CrcText(beta_data_))) + "\n" +
          "     Header not known to the database: left as it is\n",
      run->screen.Out());
  EXPECT_EQ((Snapshot{{"/c/Beta Game.unh", beta_data_}}), run->files.Files());
  EXPECT_TRUE(run->files.Journal().empty());
}

// The data is whole under a name (the old one, the new .nes one, or the backup's) whichever
// operation of the rewrite, rename and moves fails, and in what a crash after any of them
// leaves; a failed step says so.
TEST_F(Headerless, FailureOrCrashAtEachOperationKeepsTheImage) {
  const std::vector<std::string> options = {"-c", "-rep", "-ren", "-sort"};
  int operations = 0;
  {
    const std::unique_ptr<InProcessRun> run = StartRun(options, {{"/c/x.unh", alpha_data_}});
    Process(*run, {"x.unh"});
    operations = run->files.Operations();
    ASSERT_EQ((Snapshot{{"/c/North America/Alpha Quest.nes", alpha_},
                        {"/c/Backup/x.bak", alpha_data_}}),
              run->files.Files());
  }
  // Whether `files` holds the image whole: the data under any name, or the headered image
  // under a .nes name; and nothing but these and temporary files.
  const auto whole = [this](const Snapshot& files, bool temp_allowed) {
    bool found = false;
    for (const auto& [path, content] : files) {
      if (content == alpha_data_ || (content == alpha_ && path.ends_with(".nes"))) {
        found = true;
      } else if (!temp_allowed || path.find("/.kelvap-") == std::string::npos) {
        ADD_FAILURE() << "unexpected: " << path;
      }
    }
    return found;
  };
  for (int k = 1; k <= operations; ++k) {
    SCOPED_TRACE("operation " + std::to_string(k));
    const std::unique_ptr<InProcessRun> run = StartRun(options, {{"/c/x.unh", alpha_data_}});
    run->files.FailOperation(k, EIO);
    run->files.CrashAfter(k - 1);
    bool fatal = false;
    try {
      Process(*run, {"x.unh"});
    } catch (const FatalIoError&) {
      fatal = true;  // a write or flush of the new file: the run ends, the image untouched
    }
    EXPECT_TRUE(whole(run->files.Files(), false));
    ASSERT_TRUE(run->files.CrashLosingEntries().has_value());
    EXPECT_TRUE(whole(*run->files.CrashLosingEntries(), true));
    EXPECT_TRUE(whole(*run->files.CrashKeepingEntries(), true));
    bool given = false;
    for (const auto& [path, content] : run->files.Files()) {
      given = given || content == alpha_;
    }
    if (fatal) {
      EXPECT_EQ((Snapshot{{"/c/x.unh", alpha_data_}}), run->files.Files());
    } else if (!given) {
      // Left headerless, and sorted as an image that could not be repaired.
      EXPECT_EQ((Snapshot{{"/c/Repair/Alpha Quest.unh", alpha_data_}}), run->files.Files());
      EXPECT_EQ(0, run->rs.counters.Repaired);
      EXPECT_EQ("Unable to repair /c/x.unh: " + SystemErrorText(EIO),
                run->screen.Errors().at(0));
    } else {
      EXPECT_EQ(1, run->rs.counters.Repaired);
    }
  }
}

}  // namespace
}  // namespace kelvap
