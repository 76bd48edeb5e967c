/*
 * Tests the closing summary three ways: SummaryLines on a table of counters and places in both
 * wordings, CommonDirectory on a few sets of paths, and a whole run through InProcessRun on a
 * MemoryFileSystem whose printed summary and resulting files are checked. The table cases each
 * fill a fresh Counters and ChangePlaces, then compare the done and preview lines.
 */
#include "run/summary_lines.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "run/driver.hpp"
#include "run/in_process_run.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using Lines = std::vector<std::string>;

// A run's counts and places, and the lines its summary shows, in its own words and a preview's.
TEST(SummaryLines, ALineForEachKindOfChangeWithItsPlace) {
  struct Case {
    const char* why;
    std::function<void(Counters&, ChangePlaces&)> run;
    Lines done;
    Lines preview;
  };
  const Case cases[] = {
      {"nothing found", [](Counters&, ChangePlaces&) {}, {"No ROMs found"}, {"No ROMs found"}},
      {"found only: no line of a change",
       [](Counters& c, ChangePlaces&) { c.Found = c.InDatabase = 1; },
       {"", "1 ROM found", "1 ROM found in database"},
       {"", "1 ROM found", "1 ROM found in database"}},
      {"the counters' lines in their order",
       [](Counters& c, ChangePlaces&) {
         // Unrenamed and Unsorted come last and keep the same words in the preview.
         c.Found = 1;
         c.InDatabase = 2;
         c.BadChr = 1;
         c.Repaired = 3;
         c.Renamed = 1;
         c.Resized = 2;
         c.Fixed = 1;
         c.Unrenamed = 1;
         c.Unsorted = 3;
       },
       {"", "1 ROM found", "2 ROMs found in database", "1 ROM found with bad CHR banks",
        "3 ROMs repaired", "1 ROM renamed", "2 ROMs resized", "1 Bad Dump fixed",
        "Unable to rename 1 ROM", "Unable to sort 3 ROMs"},
       {"", "1 ROM found", "2 ROMs found in database", "1 ROM found with bad CHR banks",
        "3 ROMs would be repaired", "1 ROM would be renamed", "2 ROMs would be resized",
        "1 Bad Dump would be fixed", "Unable to rename 1 ROM", "Unable to sort 3 ROMs"}},
      {"headers left as they are: wrong ones apart from older forms",
       [](Counters& c, ChangePlaces&) {
         // Header counts are findings, not changes, so the preview leaves them unchanged.
         c.Found = c.InDatabase = 5;
         c.HeadersToRepair = 1;
         c.OlderHeaders = 3;
       },
       {"", "5 ROMs found", "5 ROMs found in database", "1 ROM with a header to repair",
        "3 ROMs with a header in the older form"},
       {"", "5 ROMs found", "5 ROMs found in database", "1 ROM with a header to repair",
        "3 ROMs with a header in the older form"}},
      {"every change, then what failed",
       [](Counters& c, ChangePlaces& p) {
         c.Found = 9;
         c.Repaired = 2;
         c.Renamed = 1;
         c.Resized = 1;
         c.Fixed = 2;
         c.Sorted = 4;
         // Three directories sharing "/c/sorted/" give the counted line with that base.
         p.sort_dirs = {"/c/sorted/Japan/", "/c/sorted/USA/", "/c/sorted/Europe/Germany/"};
         // One second copy and one backup beside pick the singular words.
         c.SecondCopiesMoved = 1;
         p.duplicates_dir = "/c/Dupes/";
         c.BackupsKept = 3;
         p.backup_dir = "/c/Backup/";
         c.BackupsBeside = 1;
         p.missing_list = "/c/nes_miss.txt";
         // 12 gives "(12 lines)"; one line would give "(1 line)", as the next case shows.
         p.missing_lines = 12;
         c.Unsorted = 1;
       },
       {"", "9 ROMs found", "2 ROMs repaired", "1 ROM renamed", "1 ROM resized",
        "2 Bad Dumps fixed", "4 ROMs sorted into 3 directories under /c/sorted/",
        "1 second copy moved to /c/Dupes/", "3 backups kept in /c/Backup/",
        "1 backup kept beside its image", "Missing list written to /c/nes_miss.txt (12 lines)",
        "Unable to sort 1 ROM"},
       {"", "9 ROMs found", "2 ROMs would be repaired", "1 ROM would be renamed",
        "1 ROM would be resized", "2 Bad Dumps would be fixed",
        "4 ROMs would be sorted into 3 directories under /c/sorted/",
        "1 second copy would be moved to /c/Dupes/", "3 backups would be kept in /c/Backup/",
        "1 backup would be kept beside its image",
        "Missing list would be written to /c/nes_miss.txt (12 lines)", "Unable to sort 1 ROM"}},
      {"sorted into one directory; plurals",
       [](Counters& c, ChangePlaces& p) {
         c.Found = 2;
         c.Sorted = 2;
         // A single sort directory is named in full, with no count.
         p.sort_dirs = {"/c/USA/"};
         c.SecondCopiesMoved = 2;
         p.duplicates_dir = "/c/Dupes/";
         c.BackupsBeside = 2;
         p.missing_list = "/c/nes_miss.txt";
         p.missing_lines = 1;
       },
       {"", "2 ROMs found", "2 ROMs sorted into /c/USA/", "2 second copies moved to /c/Dupes/",
        "2 backups kept beside their images", "Missing list written to /c/nes_miss.txt (1 line)"},
       {"", "2 ROMs found", "2 ROMs would be sorted into /c/USA/",
        "2 second copies would be moved to /c/Dupes/",
        "2 backups would be kept beside their images",
        "Missing list would be written to /c/nes_miss.txt (1 line)"}},
      {"sort directories with nothing in common",
       [](Counters& c, ChangePlaces& p) {
         c.Found = c.Sorted = 2;
         // Different drives share no separator, so the line has no "under".
         p.sort_dirs = {"C:\\Japan\\", "D:\\USA\\"};
       },
       {"", "2 ROMs found", "2 ROMs sorted into 2 directories"},
       {"", "2 ROMs found", "2 ROMs would be sorted into 2 directories"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Counters counters;
    ChangePlaces places;
    // Both wordings are built from the same counters and places.
    c.run(counters, places);
    EXPECT_EQ(c.done, SummaryLines(counters, places, Wording::kDone));
    EXPECT_EQ(c.preview, SummaryLines(counters, places, Wording::kPreview));
  }
}

TEST(SummaryLines, CommonDirectoryEndsAtASeparator) {
  // The shared "/c/s/Ja" is cut back to the last separator.
  EXPECT_EQ("/c/s/", CommonDirectory({"/c/s/Japan/", "/c/s/Jazz/"}));
  EXPECT_EQ("/c/s/Japan/", CommonDirectory({"/c/s/Japan/"}));
  // The shared "/c/s" ends inside a name, so only "/c/" is kept.
  EXPECT_EQ("/c/", CommonDirectory({"/c/s/", "/c/sorted/"}));
  EXPECT_EQ("C:\\s\\", CommonDirectory({"C:\\s\\Japan\\", "C:\\s\\USA\\"}));
  EXPECT_EQ("", CommonDirectory({}));
}

// A whole run in the test's process: a header repaired with its backup kept, renamed and sorted,
// a second copy moved aside, an unknown image sorted, the missing list written; the preview says
// the same in its words.
TEST(SummaryLines, OfAWholeRun) {
  // Skipped where the memory file system cannot serve this platform's paths.
  if (!MemoryFileSystem::ServesThisPlatform()) {
    GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
  }
  const std::string alpha = test::MakeImage({.seed = 1});
  const std::string gamma = test::MakeImage({.seed = 3});
  std::string alpha_wrong = alpha;
  // x.nes differs from Alpha Quest's image in this one byte; the summary expects it as the one
  // repaired header, with its backup kept.
  alpha_wrong[6] = 0x01;
  // Each wording gets a fresh run with the same files, so the preview's counts match the run's.
  for (const Wording wording : {Wording::kDone, Wording::kPreview}) {
    const std::string done = wording == Wording::kDone ? " " : " would be ";
    // Alpha Quest's record is marked "U" and Gamma's "E"; no file holds Gamma's image.
    InProcessRun run({"-c", "-ren", "-rep", "-sort", "-missing"},
                     {test::Record("Alpha Quest", alpha, "U"), test::Record("Gamma", gamma, "E")});
    run.rs.Preview = wording == Wording::kPreview;
    run.files.AddFile("/c/x.nes", alpha_wrong);
    // y.nes holds the same image as Alpha Quest, so one of the two copies is moved to /c/Dupes/.
    run.files.AddFile("/c/y.nes", alpha);
    // Seed 6 matches no record, so this image is the one sorted into /c/Unknown/.
    run.files.AddFile("/c/z.nes", test::MakeImage({.seed = 6}));
    // PassOverPaths is expected to return 0 with no named paths.
    EXPECT_EQ(0, PassOverPaths(run.rs, {}));
    const std::string out = test::WithoutTime(run.screen.Out());
    // The comparison begins at the empty line before "3 ROMs found", leaving out everything
    // printed before the summary.
    EXPECT_EQ(test::Lines({"", "3 ROMs found", "2 ROMs found in database",
                           "1 ROM" + done + "repaired", "2 ROMs" + done + "renamed",
                           "2 ROMs" + done + "sorted into 2 directories under /c/",
                           "1 second copy" + done + "moved to /c/Dupes/",
                           "1 backup" + done + "kept in /c/Backup/",
                           "Missing list" + done + "written to /c/nes_miss.txt (3 lines)", ""}),
              out.substr(out.find("\n\n3 ROMs found") + 1));
    EXPECT_TRUE(run.files.EntryExists("/c/North America/Alpha Quest.nes"));
    EXPECT_TRUE(run.files.EntryExists("/c/Unknown/z.nes"));
    EXPECT_TRUE(run.files.EntryExists("/c/Dupes/Alpha Quest.nes"));
  }
}

}  // namespace
}  // namespace kelvap
