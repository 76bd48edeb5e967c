/*
 * Tests of the decision functions that settle one image's fate. Each case starts from a plain,
 * right starting point (a header, sums of a given size, or the known image below), spoils only the
 * fact it tests and checks the answer. The table-driven tests run each case under SCOPED_TRACE, so
 * a failing expectation names its case. The plan test turns the eight ImagePlan flags into a
 * string of marks, so a whole plan is compared and read as one short string.
 */
#include "run/image_decisions.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/header_bytes.hpp"

namespace kelvap {
namespace {

// An iNES 1.0 header of `prg` 16 KB and `chr` 8 KB banks, or a NES 2.0 one with `byte9` (the
// size MSB nibbles or exponent form).
TNesHdr Header(int prg, int chr, bool nes20 = false, std::uint8_t byte9 = 0) {
  // Only the NES 2.0 form passes the extra arguments; the string's second byte is `byte9`, which
  // the cases below set to 0x01 or 0x0F.
  if (!nes20) {
    return test::Decoded(test::HeaderOf(prg, chr, 0));
  }
  return test::Decoded(
      test::HeaderOf(prg, chr, 0, 0x08, std::string{'\0', static_cast<char>(byte9)}));
}

// Only the size and the trailing-byte flag are set and the checksums stay empty, so these sums
// suit decisions that look at size alone.
ImageSums SumsOfSize(std::int64_t bytes, bool odd = false) {
  ImageSums sums;
  sums.FileSize = bytes;
  sums.OddSize = odd;
  return sums;
}

// One 8 KB unit: a PRG bank is two of them and a CHR bank one. Sizes below read as 16 header bytes
// plus n units.
constexpr std::int64_t k8k = 8192;

TEST(ImageDecisions, BadDumpBySizeAndResizeNeed) {
  const TNesHdr two_by_one = Header(2, 1);  // 40 KB of banks
  const DbMatch unknown;
  // Two PRG banks (4 units) and one CHR bank (1 unit) need exactly 16 + 5 * 8192 = 40976 bytes, so
  // this unknown image is not a bad dump.
  EXPECT_FALSE(BadDumpBySize(unknown, two_by_one, SumsOfSize(16 + 5 * k8k)));
  EXPECT_TRUE(BadDumpBySize(unknown, two_by_one, SumsOfSize(16 + 4 * k8k))) << "too short";
  // A FileSize of -1 stands for a file that could not be read, which counts as too short.
  EXPECT_TRUE(BadDumpBySize(unknown, two_by_one, SumsOfSize(-1))) << "unreadable";
  // The file holds 16 + 7 units, exactly three PRG banks and one CHR bank, yet the count of three
  // is judged impossible.
  EXPECT_TRUE(BadDumpBySize(unknown, Header(3, 1), SumsOfSize(16 + 7 * k8k))) << "3 PRG banks";
  // The database's images are what they are: a 144 KB board, or a header that claims more than
  // the file holds, makes no catalogued dump bad.
  EXPECT_FALSE(BadDumpBySize(DbMatch::ByImageCrc(1), Header(9, 0), SumsOfSize(16 + 18 * k8k)));
  // A known record is never a bad dump by size, even one unit short of its header's banks.
  EXPECT_FALSE(BadDumpBySize(DbMatch::ByImageCrc(1), two_by_one, SumsOfSize(16 + 4 * k8k)));

  // The second member of each pair is false, so no banks are dropped from the front; case 117 sets
  // it true for PRG.
  const auto keep = [](int prg, int chr) { return ResizeRequest{{prg, false}, {chr, false}}; };
  EXPECT_FALSE(NeedsResize(two_by_one, SumsOfSize(16 + 5 * k8k), keep(2, 1)));
  EXPECT_TRUE(NeedsResize(two_by_one, SumsOfSize(16 + 5 * k8k), keep(1, 1))) << "fewer banks";
  // Six units are one more than the five the banks need, so the trailing data forces a rewrite.
  EXPECT_TRUE(NeedsResize(two_by_one, SumsOfSize(16 + 6 * k8k), keep(2, 1))) << "data after them";
  EXPECT_TRUE(NeedsResize(two_by_one, SumsOfSize(16 + 5 * k8k), {{2, true}, {1, false}}))
      << "banks dropped from the front";

  // 255 banks of each kind in iNES 1.0 stay analysable; only the exponent form below is refused.
  EXPECT_TRUE(BanksAnalysable(Header(255, 255)));
  EXPECT_TRUE(BanksAnalysable(Header(128, 128, true)));
  // A zero PRG count with the MSB nibble 0x01 gives 256 banks, still a plain count.
  EXPECT_TRUE(BanksAnalysable(Header(0, 16, true, 0x01))) << "256 PRG banks";
  // The nibble 0x0F puts the PRG size into exponent form, whose banks the analysis cannot tell
  // apart.
  EXPECT_FALSE(BanksAnalysable(Header(13 << 2, 1, true, 0x0F))) << "PRG size in exponent form";
}

TEST(ImageDecisions, SecondCopy) {
  const DbMatch found = DbMatch::ByImageCrc(3);
  EXPECT_EQ(SecondCopy::kNo, SecondCopyOf(found, false, false));
  EXPECT_EQ(SecondCopy::kYes, SecondCopyOf(found, true, false));
  EXPECT_EQ(SecondCopy::kUnlessJustMoved, SecondCopyOf(found, true, true));
  // A record matched by PRG checksum alone is a bad CHR dump and never a second copy, even when
  // met before.
  EXPECT_EQ(SecondCopy::kNo, SecondCopyOf(DbMatch::ByPrgCrc(3), true, false)) << "bad CHR";
  EXPECT_EQ(SecondCopy::kNo, SecondCopyOf(DbMatch::ByImageCrc(0), true, false)) << "unknown";

  const std::time_t start = 1000000;
  EXPECT_TRUE(MovedBeforeTheRun(start - 4, start));
  // Four seconds before the run counts as older, three do not, so the check leaves some seconds of
  // slack for the clock.
  EXPECT_FALSE(MovedBeforeTheRun(start - 3, start)) << "within the clock's slack";
  EXPECT_FALSE(MovedBeforeTheRun(start + 1, start));
  // A file with no known modification time is never taken as moved before the run.
  EXPECT_FALSE(MovedBeforeTheRun(std::nullopt, start));
}

// A known image whose name and header are right; the cases spoil what they test.
ImageWork KnownImage() {
  ImageWork w;
  w.match = DbMatch::ByImageCrc(1);
  w.HeaderOk = true;
  w.NameOk = true;
  // Cases name the file "Game (U).nes" where it should match this target and "game.nes" where it
  // should not.
  w.TargetName = "Game (U)";
  return w;
}

// The header differs from the record's only in form.
void SetOlderForm(ImageWork& w) {
  // Both lines are needed: HeaderOk alone would read as a wrong header, and the verdict is what
  // tells the older form apart.
  w.HeaderOk = false;
  w.header_diff.verdict = HeaderVerdict::kOlderForm;
}

TEST(ImageDecisions, StatusOfAnImage) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::function<void(ImageWork&)> set;
    Status status;
  };
  const auto as_is = [](ImageWork&) {};
  // Checksums come with -c: without it the first case has no mark at all. The cases also pin the
  // order of marks: duplicate, then headerless, then a bad header (trailing bytes included), then
  // a bad name, then a bad dump, then the older form.
  const Case cases[] = {
      {"without checksums no mark", {}, [](ImageWork& w) { w.match = {}; }, Status::kNone},
      {"unknown", {"-c"}, [](ImageWork& w) { w.match = {}; }, Status::kUnknown},
      {"unknown bad dump",
       {"-c"},
       [](ImageWork& w) {
         w.match = {};
         w.kind.bad_dump = true;
       },
       Status::kBadDump},
      {"found", {"-c"}, as_is, Status::kFound},
      {"found, -dbase judges nothing",
       {"-c", "-dbase"},
       [](ImageWork& w) { w.HeaderOk = w.NameOk = false; },
       Status::kUnknown},
      {"bad dump by its tags",
       {"-c"},
       [](ImageWork& w) { w.kind.bad_dump = true; },
       Status::kBadDump},
      {"name beats bad dump",
       {"-c"},
       [](ImageWork& w) {
         w.kind.bad_dump = true;
         w.NameOk = false;
       },
       Status::kBadName},
      {"header beats name",
       {"-c"},
       [](ImageWork& w) { w.NameOk = w.HeaderOk = false; },
       Status::kBadHeader},
      {"trailing bytes are a header fault",
       {"-c"},
       [](ImageWork& w) { w.sums.OddSize = true; },
       Status::kBadHeader},
      {"a header only in the older form has a mark of its own",
       {"-c"},
       [](ImageWork& w) { SetOlderForm(w); },
       Status::kOlderHeader},
      {"a bad dump shows over the older form",
       {"-c"},
       [](ImageWork& w) {
         SetOlderForm(w);
         w.kind.bad_dump = true;
       },
       Status::kBadDump},
      {"trailing bytes with the older form are a fault",
       {"-c"},
       [](ImageWork& w) {
         SetOlderForm(w);
         w.sums.OddSize = true;
       },
       Status::kBadHeader},
      {"duplicate beats everything",
       {"-c"},
       [](ImageWork& w) {
         w.Duplicate = true;
         w.HeaderOk = false;
       },
       Status::kDuplicate},
      {"a record of no known header judges neither header nor trailing bytes",
       {"-c"},
       [](ImageWork& w) {
         // With a record that knows no header, neither the wrong header nor the trailing bytes
         // count, so the image shows as found.
         w.record_header = RecordHeader::kUnknown;
         w.HeaderOk = false;
         w.sums.OddSize = true;
       },
       Status::kFound},
      {"headerless: a mark of its own over a wrong name",
       {"-c"},
       [](ImageWork& w) {
         w.headerless = true;
         w.HeaderOk = w.NameOk = false;
       },
       Status::kHeaderless},
      {"headerless, and a second copy",
       {"-c"},
       [](ImageWork& w) {
         w.headerless = true;
         w.Duplicate = true;
       },
       Status::kDuplicate},
      {"a record of no known header still judges the name",
       {"-c"},
       [](ImageWork& w) {
         // An unknown record header excuses only the header, not the name.
         w.record_header = RecordHeader::kUnknown;
         w.NameOk = false;
       },
       Status::kBadName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case starts from a fresh known image, so no case's change reaches the next.
    ImageWork w = KnownImage();
    c.set(w);
    EXPECT_EQ(c.status, StatusOf(w, TNesCmdLine(c.args, "", "")));
  }
}

TEST(ImageDecisions, PlanOfAnImage) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::function<void(ImageWork&)> set;
    const char* file;
    // repair, rename, extended information, sort, duplicate, duplicate renamed, companions,
    // note that the header is not known
    std::string plan;
  };
  const auto as_is = [](ImageWork&) {};
  // The extension ".unh" is the one the database name keeps until -rep gives the file its header
  // and the name its .nes.
  const auto headerless = [](ImageWork& w) {
    w.headerless = true;
    w.extension = ".unh";
    w.HeaderOk = false;
  };
  // Most cases use -c, so the image counts as matched by checksum; the unknown case shows that
  // without a known record only sorting is left, whatever else is asked.
  const Case cases[] = {
      {"right: nothing to do", {"-c", "-rep", "-ren", "-i"}, as_is, "Game (U).nes", "........"},
      {"wrong name: renamed, companions follow",
       {"-c", "-ren"},
       [](ImageWork& w) { w.NameOk = false; },
       "game.nes",
       ".R....C."},
      {"wrong header: repaired, shown with -i",
       {"-c", "-rep", "-i"},
       [](ImageWork& w) { w.HeaderOk = false; },
       "Game (U).nes",
       "P.I....."},
      {"trailing bytes repaired (-rep shows the record's line too)",
       {"-c", "-rep"},
       [](ImageWork& w) { w.sums.OddSize = true; },
       "Game (U).nes",
       "P.I....."},
      {"repair asked for, header right", {"-c", "-rep"}, as_is, "Game (U).nes", "........"},
      {"older form: repaired, shown with -i",
       {"-c", "-rep", "-i"},
       [](ImageWork& w) { SetOlderForm(w); },
       "Game (U).nes",
       "P.I....."},
      {"a rename with -sort takes the image to its sort directory",
       {"-c", "-ren", "-sort"},
       as_is,
       "game.nes",
       ".R....C."},
      {"sorted under its own name", {"-c", "-sort"}, as_is, "game.nes", "...S...."},
      {"duplicate: moved, never sorted",
       {"-c", "-sort"},
       [](ImageWork& w) { w.Duplicate = true; },
       "Game (U).nes",
       "....D..."},
      {"duplicate renamed into the duplicates directory",
       {"-c", "-ren", "-sort"},
       [](ImageWork& w) { w.Duplicate = true; },
       "game.nes",
       "....DNC."},
      {"unknown: sorted only",
       {"-c", "-rep", "-ren", "-sort", "-i"},
       [](ImageWork& w) {
         // All three are spoiled together so that none of repair, rename or -i has anything to act
         // on.
         w.match = {};
         w.TargetName = "game";
         w.HeaderOk = w.NameOk = false;
       },
       "game.nes",
       "...S...."},
      {"bad CHR dump is judged like a found one",
       {"-c", "-ren"},
       [](ImageWork& w) { w.match = DbMatch::ByPrgCrc(1); },
       "game.nes",
       ".R....C."},
      {"no known header: -rep leaves it as it is, with a note",
       {"-c", "-rep", "-i"},
       [](ImageWork& w) {
         // The trailing bytes would call for a repair, but with no header known -rep gives only
         // the note mark K.
         w.record_header = RecordHeader::kUnknown;
         w.sums.OddSize = true;
       },
       "Game (U).nes",
       ".......K"},
      {"no known header: renamed and shown with -i like any other",
       {"-c", "-rep", "-ren", "-i"},
       [](ImageWork& w) {
         // With a rename the companions follow (C), and the note K still comes from -rep.
         w.record_header = RecordHeader::kUnknown;
         w.NameOk = false;
       },
       "game.nes",
       ".RI...CK"},
      {"headerless: given its header and .nes, which is the database's name",
       {"-c", "-rep", "-ren"},
       headerless,
       "Game (U).unh",
       "P.I....."},
      {"headerless: renamed with its own extension without -rep",
       {"-c", "-ren"},
       headerless,
       "game.unh",
       ".R....C."},
      {"headerless: no rename when its name is right but for the extension",
       {"-c", "-ren"},
       headerless,
       "Game (U).unh",
       "........"},
      {"no known header: no note without -rep",
       {"-c", "-i"},
       [](ImageWork& w) { w.record_header = RecordHeader::kUnknown; },
       "Game (U).nes",
       "........"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ImageWork w = KnownImage();
    // The file name is set before the case runs, so a case may still change it.
    w.name = c.file;
    c.set(w);
    const ImagePlan p = PlanFor(w, TNesCmdLine(c.args, "", ""));
    std::string plan = "........";
    // The order of this array, not the field order of ImagePlan, matches the marks string and the
    // Case comment, so note_header_unknown is last here.
    const bool steps[] = {p.repair,
                          p.rename,
                          p.extended_info,
                          p.sort,
                          p.move_duplicate,
                          p.duplicate_renamed,
                          p.rename_companions,
                          p.note_header_unknown};
    const char marks[] = "PRISDNCK";
    // plan.size() is 8, so the terminating null of marks is never used.
    for (std::size_t i = 0; i < plan.size(); ++i) {
      if (steps[i]) {
        plan[i] = marks[i];
      }
    }
    EXPECT_EQ(c.plan, plan);
  }
}

}  // namespace
}  // namespace kelvap
