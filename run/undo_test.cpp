#include "run/undo.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "files/memory_file_system.hpp"
#include "run/driver.hpp"
#include "run/journal.hpp"
#include "run/run_state.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

constexpr char kJournals[] = "/home/journal/";

using Snapshot = MemoryFileSystem::Snapshot;

// The format: fields escaped, lines read back, a line cut by a crash passed over.
TEST(JournalText, FieldsAndLinesReadBack) {
  const std::string odd = "a\tb\\c\nd\re\x01 f";
  EXPECT_EQ(std::string::npos, EscapeField(odd).find_first_of("\t\n\r\x01"));
  EXPECT_EQ(odd, UnescapeField(EscapeField(odd)));
  const JournalText journal = ParseJournal(
      "x.log", "kelvap journal 1\nrun\t100\t/c/\t-ren\n1\tmove\t/c/a\\tb.nes\t/c/b.nes\t\t5\t7\t"
               "0badf00d\t-1\t-1\t\ndone\t1\t9\n2\tmove\t/c/c.nes\t/c/d.nes\t\t5\t7\t0badf00d\t-1\t-");
  EXPECT_EQ("/c/", journal.start_dir);
  EXPECT_FALSE(journal.ended);
  ASSERT_EQ(1U, journal.records.size());
  EXPECT_EQ("/c/a\tb.nes", journal.records[0].from);
  EXPECT_TRUE(journal.records[0].done);
  EXPECT_EQ(9, journal.records[0].done_time);
  EXPECT_EQ(5, journal.records[0].facts.size);
}

// A record takes the size and checksum the run knows, or the writes of a file made through the
// journal, and reads the file only where nothing is known.
TEST(JournalFacts, KnownContentAndWritesSpareARead) {
  if (!MemoryFileSystem::ServesThisPlatform()) {
    GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
  }
  MemoryFileSystem disk;
  disk.AddDirectory(kJournals);
  disk.AddFile("/c/a.nes", "abc");
  disk.AddFile("/c/b.nes", "bcd");
  {
    ScopedFileSystem active(disk);
    JournaledRun run(kJournals, "run", "/c/", "-ren", 20);
    // Told a checksum that is not the file's: the record shows it was not read again.
    run.files().KnownContent("/c/a.nes", 3, "0badf00d");
    ASSERT_EQ(0, run.files().RenameNoReplace("/c/a.nes", "/c/A.nes"));
    ASSERT_EQ(0, run.files().HardLink("/c/A.nes", "/c/A.bak"));
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(0, run.files().Open("/c/.kelvap-new", OpenMode::kCreateExclusive, LinkRule::kRefuse,
                                  file));
    ASSERT_EQ(0, file->Write("new!", 4));
    ASSERT_EQ(0, file->Close());
    ASSERT_EQ(0, run.files().RenameReplacing("/c/.kelvap-new", "/c/A.nes"));
    // Known once, then opened for writing: read again.
    run.files().KnownContent("/c/b.nes", 3, "0badf00d");
    ASSERT_EQ(0, run.files().Open("/c/b.nes", OpenMode::kAppend, LinkRule::kRefuse, file));
    ASSERT_EQ(0, file->Write("e", 1));
    ASSERT_EQ(0, file->Close());
    ASSERT_EQ(0, run.files().RenameNoReplace("/c/b.nes", "/c/B.nes"));
    run.End();
  }
  const std::vector<std::string> names = JournalNames(disk, kJournals);
  ASSERT_EQ(1U, names.size());
  const JournalText journal =
      ParseJournal(names[0], ReadJournalText(disk, std::string(kJournals) + names[0]));
  ASSERT_EQ(4U, journal.records.size());
  EXPECT_EQ("0badf00d", journal.records[0].facts.crc);   // a.nes moved
  EXPECT_EQ("0badf00d", journal.records[1].facts.crc);   // its backup
  EXPECT_EQ("replace", journal.records[2].kind);
  EXPECT_EQ(test::CrcText("new!"), journal.records[2].facts.crc);
  EXPECT_EQ(4, journal.records[2].facts.size);
  EXPECT_EQ("0badf00d", journal.records[2].old.crc);
  EXPECT_EQ(test::CrcText("bcde"), journal.records[3].facts.crc);
  EXPECT_EQ(4, journal.records[3].facts.size);
}

// A collection under /c/ and a data directory under /home/, with journaled runs over it and
// undos after them, as the driver makes them.
class Undo : public testing::Test {
 protected:
  void SetUp() override {
    if (!MemoryFileSystem::ServesThisPlatform()) {
      GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
    }
  }

  // An image with another header than its record's, one under a name that is not its
  // record's, and an unknown one.
  void Collection(MemoryFileSystem& disk) const {
    disk.AddDirectory(kJournals);
    disk.AddFile("/c/alpha.nes", alpha_bad_);
    disk.AddFile("/c/roms/beta.nes", beta_);
    disk.AddFile("/c/roms/zeta.nes", zeta_);
  }

  void Run(MemoryFileSystem& disk, const std::vector<std::string>& options, int keep = 20) const {
    ScopedFileSystem active(disk);
    const RunConfig cfg = ConfigFor(options);
    JournaledRun journaled(kJournals, "run", "/c/", WhatWasAsked(options, {}), keep);
    RecordingScreen screen;
    RunState rs(cfg, ActiveFileSystem(), screen);
    rs.journaling = &journaled.files();
    std::vector<std::string> records = {test::RecordWithHeader("Alpha Quest", alpha_, "U"),
                                        test::Record("Beta Land", beta_, "E")};
    std::sort(records.begin(), records.end());
    rs.db = ParseDatabase(records[0] + "\r\n" + records[1] + "\r\n");
    rs.CurDir = "/c/";
    (void)PassOverPaths(rs, {});
    journaled.End();
  }

  static RunConfig ConfigFor(const std::vector<std::string>& options) {
    MemoryFileSystem home;
    home.AddDirectory("/cfg/");
    ScopedFileSystem active(home);
    return MakeRunConfig(options, DataHome{"/cfg/", "/cfg/"}, "/c/");
  }

  static int TakeBack(MemoryFileSystem& disk, RecordingScreen& screen, const std::string& which = "",
                      bool preview = false) {
    ScopedFileSystem active(disk);
    return RunUndo(screen, {.journal_dir = kJournals, .which = which, .preview = preview});
  }

  static Snapshot Under(const Snapshot& files, const std::string& dir) {
    Snapshot under;
    for (const auto& [path, content] : files) {
      if (path.rfind(dir, 0) == 0) {
        under[path] = content;
      }
    }
    return under;
  }

  static void Rebuild(MemoryFileSystem& disk, const Snapshot& files) {
    disk.AddDirectory("/c/");
    disk.AddDirectory(kJournals);
    for (const auto& [path, content] : files) {
      disk.AddFile(path, content);
    }
  }

  const std::string alpha_ = test::MakeImage({.seed = 1});
  const std::string alpha_bad_ = test::MakeImage({.flags6 = 1, .seed = 1});
  const std::string beta_ = test::MakeImage({.seed = 2});
  const std::string zeta_ = test::MakeImage({.seed = 6});
  const std::vector<std::string> options_ = {"-repair", "-ren", "-sort", "-sub"};
};

// The run repairs, renames and sorts; its undo brings every name and byte back, keeps the
// repaired image aside, and removes the directories the run made; the undo of the undo gives
// the run's result again.
TEST_F(Undo, TakesARunBackAndCanBeTakenBackInTurn) {
  MemoryFileSystem disk;
  Collection(disk);
  const Snapshot before = Under(disk.Files(), "/c/");
  Run(disk, options_);
  const Snapshot after = Under(disk.Files(), "/c/");
  ASSERT_NE(before, after);

  RecordingScreen preview;
  {
    MemoryFileSystem overlay(&disk);
    EXPECT_EQ(0, TakeBack(overlay, preview, "", true));
  }
  EXPECT_EQ(after, Under(disk.Files(), "/c/"));
  EXPECT_NE(std::string::npos, preview.Out().find("Would put back /c/alpha.nes"));

  RecordingScreen screen;
  EXPECT_EQ(0, TakeBack(disk, screen)) << screen.Out();
  EXPECT_EQ(before, Under(disk.Files(), "/c/"));
  EXPECT_EQ(std::vector<std::string>{"/c/roms"}, [&] {
    std::vector<std::string> dirs;
    for (const DirEntry& e : disk.ListDirectory("/c/", nullptr)) {
      if (e.is_dir) {
        dirs.push_back("/c/" + e.name);
      }
    }
    return dirs;
  }());
  const Snapshot kept = Under(disk.Files(), kJournals);
  EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const auto& f) {
    return f.first.find(".kept/") != std::string::npos && f.second == alpha_;
  }));

  // The run, now second in the history, is taken back already: nothing is done, and the undo
  // that took it back is named.
  RecordingScreen twice;
  EXPECT_EQ(0, TakeBack(disk, twice, "2"));
  EXPECT_NE(std::string::npos, twice.Out().find("is taken back already, by run 1")) << twice.Out();
  EXPECT_EQ(std::string::npos, twice.Out().find("Left as it is")) << twice.Out();
  EXPECT_EQ(before, Under(disk.Files(), "/c/"));

  RecordingScreen again;
  EXPECT_EQ(0, TakeBack(disk, again)) << again.Out();
  EXPECT_EQ(after, Under(disk.Files(), "/c/"));

  // Its undo taken back in turn, the run stands again and can be undone by its number.
  RecordingScreen third;
  EXPECT_EQ(0, TakeBack(disk, third, "3")) << third.Out();
  EXPECT_EQ(before, Under(disk.Files(), "/c/"));
}

// A file changed between the run and the undo is left as it is and named; the rest goes back.
TEST_F(Undo, LeavesAFileChangedSinceTheRun) {
  MemoryFileSystem disk;
  Collection(disk);
  Run(disk, options_);
  const auto sorted = Under(disk.Files(), "/c/Europe/");
  ASSERT_EQ(1U, sorted.size());
  disk.AddFile(sorted.begin()->first, "the user's own");
  RecordingScreen screen;
  EXPECT_EQ(1, TakeBack(disk, screen));
  EXPECT_NE(std::string::npos,
            screen.Out().find("Left as it is: " + sorted.begin()->first + " has changed since"));
  const Snapshot now = disk.Files();
  EXPECT_EQ(alpha_bad_, now.at("/c/alpha.nes"));
  EXPECT_EQ(zeta_, now.at("/c/roms/zeta.nes"));
  EXPECT_EQ(0U, now.count("/c/roms/beta.nes"));
}

// Without backups the rewrite cannot be undone: the undo says so before it begins, and takes
// back the rest.
TEST_F(Undo, NamesWhatARunWithoutBackupsCannotUndo) {
  MemoryFileSystem disk;
  Collection(disk);
  Run(disk, {"-repair", "-nobackup"});
  RecordingScreen screen;
  EXPECT_EQ(1, TakeBack(disk, screen));
  const std::vector<std::string> lines = screen.OutLines();
  ASSERT_GE(lines.size(), 3U);
  EXPECT_EQ("These changes cannot be undone, the run having kept no backup:", lines[1]);
  EXPECT_EQ("  /c/alpha.nes: rewritten without a backup", lines[2]);
  EXPECT_EQ(alpha_, disk.Files().at("/c/alpha.nes"));
}

// A run that changes nothing keeps no journal; of those that do, the last `keep` are kept.
TEST_F(Undo, KeepsAJournalPerChangingRunUpToTheLimit) {
  MemoryFileSystem disk;
  Collection(disk);
  Run(disk, {"-c"});
  EXPECT_TRUE(JournalNames(disk, kJournals).empty());
  Run(disk, {"-repair"}, 2);
  Run(disk, {"-ren"}, 2);
  Run(disk, {"-sort", "-sub"}, 2);
  const std::vector<std::string> names = JournalNames(disk, kJournals);
  ASSERT_EQ(2U, names.size());
  EXPECT_EQ("-ren", ParseJournal(names[0], ReadJournalText(disk, kJournals + names[0])).what);
  EXPECT_EQ("-sort -sub",
            ParseJournal(names[1], ReadJournalText(disk, kJournals + names[1])).what);
}

// At every crash point of an undo, each image's old or new content is whole under a name the
// user finds (no temporary name), and the undo run again finishes the job.
TEST_F(Undo, FinishesAfterACrashAtAnyPoint) {
  MemoryFileSystem ran;
  Collection(ran);
  const Snapshot before = Under(ran.Files(), "/c/");
  Run(ran, options_);
  const Snapshot journaled = ran.Files();
  int operations = 0;
  {
    MemoryFileSystem probe;
    Rebuild(probe, journaled);
    RecordingScreen screen;
    ASSERT_EQ(0, TakeBack(probe, screen)) << screen.Out();
    ASSERT_EQ(before, Under(probe.Files(), "/c/"));
    operations = probe.Operations();
  }
  for (int k = 0; k < operations; ++k) {
    MemoryFileSystem disk;
    Rebuild(disk, journaled);
    disk.CrashAfter(k);
    RecordingScreen screen;
    (void)TakeBack(disk, screen);
    for (const auto* crashed : {&disk.CrashLosingEntries(), &disk.CrashKeepingEntries()}) {
      ASSERT_TRUE(crashed->has_value());
      for (const std::string* image : {&alpha_, &alpha_bad_, &beta_, &zeta_}) {
        EXPECT_TRUE(std::any_of((*crashed)->begin(), (*crashed)->end(), [&](const auto& f) {
          return f.second == *image && f.first.find("/.kelvap-") == std::string::npos;
        })) << "crash after operation " << k;
      }
      MemoryFileSystem again;
      Rebuild(again, **crashed);
      RecordingScreen resumed;
      EXPECT_EQ(0, TakeBack(again, resumed)) << "crash after operation " << k << "\n"
                                             << resumed.Out();
      EXPECT_EQ(before, Under(again.Files(), "/c/")) << "crash after operation " << k;
    }
  }
}

}  // namespace
}  // namespace kelvap
