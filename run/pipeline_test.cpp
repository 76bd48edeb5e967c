/*
 * Checks DatabaseLine and ProblemMark on hand-built headers and ImageWork values, then drives
 * ProcessImage and ProcessArchive through InProcessRun over its in-memory file system, whose
 * journal lists each file operation and whose screen keeps standard output, errors and window
 * titles. The fault tests share one pattern: a fault-free run first gives the count of operations,
 * then a fresh run is made with each operation failed in turn, or cut short by a crash after it.
 * Each such run must leave exactly one image or archive under its name, and the old content
 * somewhere the user can find it.
 */
#include "run/pipeline.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archives/archive_reader.hpp"
#include "files/directory_flush.hpp"
#include "files/fatal_io_error.hpp"
#include "rom/crc32.hpp"
#include "run/in_process_run.hpp"
#include "settings/cmdline.hpp"
#include "tests/header_bytes.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

// Builds a decoded header from PRG and CHR bank counts and raw header bytes 6 and 7 through the
// test helpers.
TNesHdr Decoded(std::uint8_t byte6, std::uint8_t byte7, int prg, int chr) {
  return test::Decoded(test::HeaderOf(prg, chr, byte6, byte7));
}

TEST(DatabaseLine, BothForms) {
  struct Case {
    const char* why;
    TNesHdr hdr;
    const char* first;
    const char* second;
  };
  // The fields form prints bytes 6 and 7 as raw decimals (0x43 is 67, 0x1C is 28, 0x40 is 64). The
  // quoted form decodes them: in 0x43 the low bits give vertical mirroring and battery, hence
  // "VB..", and its high nibble gives mapper 4. In the third case the high nibble 1 of byte 6 and
  // 4 of byte 7 make mapper 0x41, which is 65.
  const Case cases[] = {
      {"mapper 4, vertical, battery", Decoded(0x43, 0x00, 16, 16),
       "0a1b2c3d;11223344;Example Quest;67;0;16;16",
       R"("0a1b2c3d","Example Quest",4,1,1,0,0,"VB..",16,16)"},
      {"VS bit adds 256 to the mapper number", Decoded(0x30, 0x01, 2, 1),
       "0a1b2c3d;11223344;Example Quest;48;1;2;1",
       R"("0a1b2c3d","Example Quest",259,0,0,0,0,"H...",2,1)"},
      {"trainer, four-screen, high mapper nibble, no CHR", Decoded(0x1C, 0x40, 8, 0),
       "0a1b2c3d;11223344;Example Quest;28;64;8;0",
       R"("0a1b2c3d","Example Quest",65,0,0,1,1,"H.T4",8,0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.first,
              DatabaseLine(c.hdr, "0a1b2c3d", "11223344", "Example Quest", DbaseForm::kFields));
    EXPECT_EQ(c.second,
              DatabaseLine(c.hdr, "0a1b2c3d", "11223344", "Example Quest", DbaseForm::kQuoted));
  }
}

// Reserved bytes and tags are not in either form, so changing them leaves the fields line the same
// as in the first case above.
TEST(DatabaseLine, ReservedBytesAndTagsLeftOut) {
  TNesHdr h = Decoded(0x43, 0x00, 16, 16);
  h.Reserved[0] = 'D';
  h.Tags = "1100000001";
  EXPECT_EQ("0a1b2c3d;11223344;Example Quest;67;0;16;16",
            DatabaseLine(h, "0a1b2c3d", "11223344", "Example Quest", DbaseForm::kFields));
}

TEST(ProblemMark, Table) {
  struct Case {
    const char* why;
    bool rename;
    bool repair;
    bool name_ok;
    bool header_ok;
    bool reserved;
    bool odd_size;
    bool cant_rename;
    bool cant_repair;
    const char* mark;
  };
  // Reading the rows: the prefix is Bad unless the flag's own fault is present, so Ren needs a
  // wrong name and Rep a wrong header. Rep replaces Ren, and Can't Repair comes before Can't
  // Rename. The four bracket places, at offsets 8 to 11, are N for the name, H for the header, G
  // for the reserved-byte case and T for an odd size.
  const Case cases[] = {
      {"wrong name only", false, false, false, true, false, false, false, false, "   Bad [N---]"},
      {"wrong header only", false, false, true, false, false, false, false, false, "   Bad [-H--]"},
      {"reserved bytes and wrong header", false, false, true, false, true, false, false, false,
       "   Bad [-HG-]"},
      {"wrong name and reserved bytes", false, false, false, true, true, false, false, false,
       "   Bad [N-G-]"},
      {"odd size", false, false, true, true, false, true, false, false, "   Bad [---T]"},
      {"all four", false, false, false, false, true, true, false, false, "   Bad [NHGT]"},
      {"renamed", true, false, false, true, false, false, false, false, "   Ren [N---]"},
      {"rename on, name right, header wrong", true, false, true, false, false, false, false, false,
       "   Bad [-H--]"},
      {"repaired", false, true, true, false, false, false, false, false, "   Rep [-H--]"},
      {"repair on, header right, name wrong", false, true, false, true, false, false, false, false,
       "   Bad [N---]"},
      {"repair wins over rename", true, true, false, false, false, false, false, false,
       "   Rep [NH--]"},
      {"rename failed", true, false, false, true, true, false, true, false, " Can't Rename"},
      {"repair failed", false, true, true, false, false, false, false, true, " Can't Repair"},
      {"both failed", true, true, false, false, false, false, true, true, " Can't Repair"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TNesCmdLine cmd({"-c"}, "", "");
    cmd.Rename = c.rename;
    cmd.Repair = c.repair;
    ImageWork w;
    w.NameOk = c.name_ok;
    w.HeaderOk = c.header_ok;
    if (c.reserved) {
      // Setting any reserved byte is expected to make the header dirty, which shows as the G
      // place.
      w.FileHdr.Reserved[7] = 1;
    }
    w.sums.OddSize = c.odd_size;
    w.CantRename = c.cant_rename;
    w.CantRepair = c.cant_repair;
    const std::string mark = ProblemMark(cmd, w);
    EXPECT_EQ(c.mark, mark);
    // Every mark is 13 characters long, the Can't forms too, so the database line keeps one width.
    EXPECT_EQ(13u, mark.size());
  }
}

// Returns a copy with one byte replaced; the tests use it to set header byte 6 to 0x01, which
// turns mirroring to vertical.
std::string WithByte(std::string bytes, std::size_t at, char value) {
  bytes[at] = value;
  return bytes;
}

// `entry` with the six random characters of each temporary name (".kelvap-XXXXXX.tmp") taken
// out. (No std::regex: GCC 12 warns inside it under the sanitizers.)
std::string WithoutRandomPart(std::string entry) {
  constexpr std::string_view kStart = ".kelvap-";
  for (std::size_t at = entry.find(kStart); at != std::string::npos;
       at = entry.find(kStart, at + 1)) {
    const std::size_t random = at + kStart.size();
    // The size test comes first so that compare never reads past the end. Only six lowercase
    // letters or digits followed by ".tmp" count; those ten characters become "tmp", so
    // ".kelvap-a1b2c3.tmp" reads ".kelvap-tmp" and journals of different runs compare equal.
    if (entry.size() >= random + 10 && entry.compare(random + 6, 4, ".tmp") == 0 &&
        std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(random),
                    entry.begin() + static_cast<std::ptrdiff_t>(random + 6),
                    [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); })) {
      entry.replace(random, 10, "tmp");
    }
  }
  return entry;
}

// The journal of a run, with the random part of temporary names taken out.
std::vector<std::string> JournalOf(const MemoryFileSystem& files) {
  std::vector<std::string> journal;
  for (const std::string& entry : files.Journal()) {
    journal.push_back(WithoutRandomPart(entry));
  }
  return journal;
}

// An image whose header the database corrects, in a run that repairs, renames and sorts.
class OneImage : public testing::Test {
 protected:
  // The fixture's paths such as "/c/x.nes" are POSIX paths, so the whole fixture skips elsewhere.
  void SetUp() override {
    if (!MemoryFileSystem::ServesThisPlatform()) {
      GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
    }
  }
  // "/c/x.nes", with `wrong_` in it.
  std::unique_ptr<InProcessRun> StartRun() const {
    // Repair, rename and sort all on, with a database of a single record for alpha_ in region "U".
    auto run = std::make_unique<InProcessRun>(
        std::vector<std::string>{"-c", "-ren", "-rep", "-sort"},
        std::vector<std::string>{test::Record("Alpha Quest", alpha_, "U")});
    run->files.AddFile("/c/x.nes", wrong_);
    return run;
  }
  const std::string alpha_ = test::MakeImage({.seed = 1});
  // Vertical where the database says horizontal.
  const std::string wrong_ = WithByte(alpha_, 6, 0x01);
};

TEST_F(OneImage, ListingLineOfEachKindOfImage) {
  const std::string unknown = test::MakeImage({.seed = 6});
  const std::string three_prg = test::MakeImage({.prg = 3, .chr = 1, .seed = 10});
  const std::string one_one = test::MakeImage({.prg = 1, .chr = 1, .seed = 9});
  struct Case {
    const char* why;
    std::vector<std::string> options;
    std::string image;
    std::string status;  // empty: passed over
    const char* sizes = "16kB    8kB";
  };
  // An empty status means the image is passed over and nothing is printed. The case "whole 8 KiB
  // units" keeps 24592 bytes: the 16-byte header, 16384 of PRG and 8192 of CHR, so nothing is cut.
  // At 20000 bytes the data ends mid-bank and is judged bad by its size.
  const Case cases[] = {
      {"known", {"-c"}, alpha_, "* "},
      {"unknown", {"-c"}, unknown, "? "},
      {"unknown, three PRG banks: bad", {"-c"}, three_prg, "b ", "48kB    8kB"},
      {"unknown, whole 8 KiB units", {"-c"}, one_one.substr(0, 24592), "? "},
      {"unknown, cut short: bad", {"-c"}, one_one.substr(0, 20000), "b "},
      {"-u lists an unknown image", {"-u"}, unknown, "? "},
      {"-u passes over a known one", {"-u"}, alpha_, ""},
      {"not an iNES image", {"-c"}, "not an image at all", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InProcessRun run(c.options, {test::Record("Alpha Quest", alpha_, "U")});
    run.files.AddFile("/c/Alpha Quest.nes", c.image);
    ProcessImage(run.rs, "Alpha Quest.nes");
    if (c.status.empty()) {
      EXPECT_EQ("", run.screen.Out());
      EXPECT_TRUE(run.screen.Titles().empty());
    } else {
      const std::string region = c.image == alpha_ ? " U  " : "??? ";
      EXPECT_EQ(
          test::Row(c.status, "Alpha Quest.nes",
                    "   0 H...   " + std::string(c.sizes) + " " + region + test::DataCrc(c.image)) +
              "\n",
          run.screen.Out());
      // ImageBegun names the image in the window title without its extension.
      EXPECT_EQ(std::vector<std::string>{"Kelvap - Alpha Quest"}, run.screen.Titles());
    }
    // None of these options changes images, so the file system records no operation at all.
    EXPECT_TRUE(run.files.Journal().empty());
  }
}

// Repair, then the move to the database name in the sort directory; the backup goes into the
// backup directory; the old content stays whole under a name at every step.
TEST_F(OneImage, RepairRenameAndSortInTheirOrder) {
  const std::unique_ptr<InProcessRun> started = StartRun();
  InProcessRun& run = *started;
  ProcessImage(run.rs, "x.nes");
  // The file's own row with status x comes first. Under it the database row carries the mark Rep
  // [NH--] and the difference word "mirroring", and an empty line follows.
  EXPECT_EQ(
      test::Row("x ", "x.nes", "   0 V...   16kB    8kB  U  ") + test::DataCrc(alpha_) + "\n" +
          test::Row("  ", "Alpha Quest", "   0 H...   16kB    8kB   Rep [NH--] mirroring") + "\n\n",
      run.screen.Out());
  // The new content goes to a temporary file and is synced. The old file is then hard-linked as
  // x.bak before the rename replaces x.nes, and the directory is synced. Only then do the backup
  // and the image move into their directories.
  EXPECT_EQ((std::vector<std::string>{
                "open /c/.kelvap-tmp",
                "write /c/.kelvap-tmp",
                "write /c/.kelvap-tmp",
                "fsync /c/.kelvap-tmp",
                "link /c/x.nes /c/x.bak",
                "rename /c/.kelvap-tmp /c/x.nes",
                "syncdir /c",
                "mkdir /c/Backup",
                "rename /c/x.bak /c/Backup/x.bak",
                "touch /c/Backup/x.bak",
                "mkdir /c/North America",
                "rename /c/x.nes /c/North America/Alpha Quest.nes",
                "touch /c/North America/Alpha Quest.nes",
            }),
            JournalOf(run.files));
  // After the run, exactly two files remain: the old content as the backup and the repaired image
  // under its database name.
  EXPECT_EQ((MemoryFileSystem::Snapshot{{"/c/Backup/x.bak", wrong_},
                                        {"/c/North America/Alpha Quest.nes", alpha_}}),
            run.files.Files());
  EXPECT_EQ(1, run.rs.counters.Repaired);
  EXPECT_EQ(1, run.rs.counters.Renamed);
  EXPECT_TRUE(run.screen.Errors().empty());
}

// Whichever operation fails, the image is neither lost nor doubled, its old content is kept
// under the backup name once the new one is in place, and a failed step says so.
TEST_F(OneImage, FailureAtEachOperationLosesNoImage) {
  std::vector<std::string> steps;
  {
    const std::unique_ptr<InProcessRun> run = StartRun();
    ProcessImage(run->rs, "x.nes");
    steps = JournalOf(run->files);
    // Each journal entry must be one counted operation, so the index k below names exactly the
    // step that fails.
    ASSERT_EQ(static_cast<std::size_t>(run->files.Operations()), steps.size());
  }
  for (std::size_t k = 1; k <= steps.size(); ++k) {
    SCOPED_TRACE("failing: " + steps[k - 1]);
    const std::unique_ptr<InProcessRun> started = StartRun();
    InProcessRun& run = *started;
    // The k-th operation of this run fails with EIO; earlier ones succeed.
    run.files.FailOperation(static_cast<int>(k), EIO);
    bool fatal = false;
    try {
      ProcessImage(run.rs, "x.nes");
    } catch (const FatalIoError&) {
      fatal = true;  // a write or flush of the new content: the run ends, the image untouched
    }
    const MemoryFileSystem::Snapshot files = run.files.Files();
    std::vector<std::string> images;
    bool old_kept_as_backup = false;
    // Every file left is an image, a backup or, as a failure, something else such as a temporary
    // file.
    for (const auto& [path, content] : files) {
      if (path.ends_with(".nes")) {
        images.push_back(content);
      } else if (path.ends_with(".bak")) {
        old_kept_as_backup = old_kept_as_backup || content == wrong_;
      } else {
        ADD_FAILURE() << "left behind: " << path;
      }
    }
    ASSERT_EQ(1u, images.size());
    const std::vector<std::string>& errors = run.screen.Errors();
    if (fatal) {
      // A fatal write or flush must leave the file system exactly as it was set up.
      EXPECT_EQ((MemoryFileSystem::Snapshot{{"/c/x.nes", wrong_}}), files);
    } else if (images[0] == wrong_) {
      EXPECT_EQ(0, run.rs.counters.Repaired);
      // The repair failed and the image still holds the wrong content, so the first error must
      // name it.
      EXPECT_EQ("Unable to repair /c/x.nes: " + SystemErrorText(EIO), errors.at(0));
    } else {
      EXPECT_EQ(alpha_, images[0]);
      EXPECT_TRUE(old_kept_as_backup);
    }
    const int failed_moves = run.rs.counters.Unsorted + run.rs.counters.Unrenamed;
    // Every failed move, and a failed repair that did not end the run, needs at least one line on
    // standard error.
    EXPECT_LE(failed_moves + (images[0] == wrong_ && !fatal ? 1 : 0),
              static_cast<int>(errors.size()));
  }
}

// A zip of stored entries, as the simplest writer makes one.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Appends `value` as `bytes` little-endian bytes, which is how every zip number is stored.
  const auto number = [](std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
      out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  };
  std::string local;
  std::string central;
  for (const auto& [name, data] : entries) {
    // A CRC-32 begun with kCrcInit and XORed with it again at the end, the form a zip header
    // stores.
    const std::uint32_t crc = Crc32Update(kCrcInit, data.data(), data.size()) ^ kCrcInit;
    const auto size = static_cast<std::uint32_t>(data.size());
    // The local and central headers share these fields. The 8 zero bytes cover the flags, method 0
    // (stored), time and date, and both sizes are equal because nothing is compressed.
    std::string fields;  // version, flags, method, time, date, CRC, both sizes, name, extra
    number(fields, 20, 2);
    number(fields, 0, 8);
    number(fields, crc, 4);
    number(fields, size, 4);
    number(fields, size, 4);
    number(fields, static_cast<std::uint32_t>(name.size()), 2);
    number(fields, 0, 2);
    // The central record adds a "version made by" field before the shared fields. Its offset is
    // local.size() taken before this entry's local header is appended.
    number(central, 0x02014b50, 4);
    number(central, 20, 2);
    central += fields;
    // Comment length and disk number take 2 bytes each and internal attributes 2 more, 6 in all.
    number(central, 0, 6);  // comment, disk, internal attributes
    number(central, 0, 4);  // external attributes
    number(central, static_cast<std::uint32_t>(local.size()), 4);
    central += name;
    number(local, 0x04034b50, 4);
    local += fields + name + data;
  }
  std::string zip = local + central;
  // The end record holds 4 zero bytes of disk numbers, the entry count twice, the central
  // directory's size, and its offset, which is the length of all local headers and data.
  number(zip, 0x06054b50, 4);
  number(zip, 0, 4);
  number(zip, static_cast<std::uint32_t>(entries.size()), 2);
  number(zip, static_cast<std::uint32_t>(entries.size()), 2);
  number(zip, static_cast<std::uint32_t>(central.size()), 4);
  number(zip, static_cast<std::uint32_t>(local.size()), 4);
  number(zip, 0, 2);
  return zip;
}

// Two images of one zip whose headers a run repairs: two rewrites of the archive, the second
// reading the first's result. Whichever operation fails, and wherever a crash stops the run,
// the archive is whole under its name, holding the old, the half-done or the new content, and
// its old content stays whole under a name the user finds.
TEST(ArchiveEntries, FailureOrCrashAtEachOperationKeepsTheArchiveWhole) {
  if (!MemoryFileSystem::ServesThisPlatform() || !IsArchiveName("pair.zip")) {
    GTEST_SKIP() << "the memory file system takes POSIX paths, or this build reads no archive";
  }
  const std::string alpha = test::MakeImage({.seed = 1});
  const std::string beta = test::MakeImage({.prg = 2, .chr = 1, .seed = 2});
  // Both images have vertical mirroring where their records say horizontal, so each gets its own
  // rewrite of the archive; notes.txt is an entry that is not an image.
  const std::string old = StoredZip({{"alpha.nes", WithByte(alpha, 6, 0x01)},
                                     {"beta.nes", WithByte(beta, 6, 0x01)},
                                     {"notes.txt", "x"}});
  const std::vector<std::string> both = {test::Record("Alpha Quest", alpha, "U"),
                                         test::Record("Beta Quest", beta, "J")};
  const auto start = [&](const std::vector<std::string>& records) {
    auto run =
        std::make_unique<InProcessRun>(std::vector<std::string>{"-c", "-rep", "-sort"}, records);
    run->files.AddFile("/c/pair.zip", old);
    return run;
  };
  const auto process = [](InProcessRun& run) {
    try {
      // Directory flushes are held back inside the batch, as during a real pass.
      DirectoryFlushBatch flushes;  // as the run's pass holds directory flushes back
      ProcessArchive(run.rs, "pair.zip", true);
    } catch (const FatalIoError&) {
      return false;  // a write or flush of the new content: the run ends
    }
    return true;
  };
  // Runs without faults: every content the archive may hold on the way, one change made or
  // both (a change that fails leaves the other to be made).
  std::set<std::string> allowed;
  std::string fresh;
  int operations = 0;
  // Three fault-free runs, with both records or one, collect every content a whole archive may
  // hold on the way. Together with the old one that makes the four the assertion expects.
  for (const std::vector<std::string>& records : {both, {both[0]}, {both[1]}}) {
    const std::unique_ptr<InProcessRun> run = start(records);
    ASSERT_TRUE(process(*run));
    for (const auto& [path, content] : run->files.Files()) {
      allowed.insert(content);
    }
    if (records.size() == 2) {
      // The fresh content and the operation count come from the run that repairs both entries.
      fresh = run->files.Files().at("/c/pair.zip");
      ASSERT_EQ(2, run->rs.counters.Repaired) << run->screen.Out();
      operations = run->files.Operations();
    }
  }
  ASSERT_EQ(4u, allowed.size());
  // Exactly one pair.zip must exist and hold an allowed content. Any other file is either a
  // temporary ".kelvap-" file or holds an allowed content, and the old content must survive
  // somewhere.
  const auto expect_whole = [&](const MemoryFileSystem::Snapshot& files, const std::string& where) {
    ASSERT_EQ(1u, files.count("/c/pair.zip")) << where;
    EXPECT_EQ(1u, allowed.count(files.at("/c/pair.zip"))) << where;
    bool old_kept = false;
    for (const auto& [path, content] : files) {
      EXPECT_TRUE(path.find("/.kelvap-") != std::string::npos || allowed.count(content) == 1)
          << where << ": " << path;
      old_kept = old_kept || content == old;
    }
    EXPECT_TRUE(old_kept) << where;
  };
  for (int k = 1; k <= operations; ++k) {
    const std::string where = "failing operation " + std::to_string(k);
    const std::unique_ptr<InProcessRun> run = start(both);
    run->files.FailOperation(k, EIO);
    const bool ended = process(*run);
    expect_whole(run->files.Files(), where);
    // A run that ended normally without the fresh archive must have reported why on standard
    // error.
    if (ended && run->files.Files().at("/c/pair.zip") != fresh) {
      EXPECT_FALSE(run->screen.Errors().empty()) << where;
    }
  }
  for (int k = 0; k < operations; ++k) {
    const std::string where = "crash after operation " + std::to_string(k);
    const std::unique_ptr<InProcessRun> run = start(both);
    // k starts at 0, so a crash before the first operation is covered as well. Both snapshots the
    // crash leaves, one losing directory entries and one keeping them, must satisfy expect_whole.
    run->files.CrashAfter(k);
    process(*run);
    ASSERT_TRUE(run->files.CrashLosingEntries().has_value()) << where;
    expect_whole(*run->files.CrashLosingEntries(), where + ", entries lost");
    expect_whole(*run->files.CrashKeepingEntries(), where + ", entries kept");
  }
}

}  // namespace
}  // namespace kelvap
