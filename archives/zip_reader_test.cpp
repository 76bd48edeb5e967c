/*
 * Tests the zip reader against archives built byte by byte, so that every header field can be set
 * to a value that contradicts the data. Build lays out the local records, then the central
 * directory, an optional zip64 end record and locator, and the end record, which a test may still
 * edit through tweak_end. ZipReaderTest writes each archive to one reused file and reopens it in
 * one ZipArchive. The tests check the listing, partial and whole reads, the derived data checksum,
 * the reason an entry or archive is refused, and that random damage never yields bytes that
 * disagree with the stored CRC.
 */
#include "archives/zip_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "archives/image_source.hpp"
#include "archives/torrent_zip.hpp"
#include "rom/crc32.hpp"
#include "rom/ines_header.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

// Gives the finished CRC-32 of the whole string: the running value from kCrcInit, inverted at the
// end by the XOR.
std::uint32_t Crc(const std::string& bytes) {
  return Crc32Update(kCrcInit, bytes.data(), bytes.size()) ^ kCrcInit;
}

// Builds a test image with prg PRG banks and one CHR bank; a different seed gives a different
// content, so two images in one archive differ.
std::string Image(int prg, std::uint32_t seed) {
  return test::MakeImage({.prg = prg, .chr = 1, .seed = seed});
}

// A zip record by record, every field settable, so a test can make it lie.
struct RawEntry {
  // A zero or empty value in the fields below means "derive it from content" in Build, so a test
  // cannot force a CRC or a size of 0.
  std::string name = "game.nes";
  std::string content;        // what the entry holds
  std::uint16_t method = 8;
  std::uint16_t flags = 0;
  std::string data;           // the stored bytes; filled from content when empty
  std::uint64_t crc = 0;      // filled from content when 0
  std::uint64_t size = 0;     // filled from content when 0
  std::uint64_t compressed = 0;
  std::uint16_t disk = 0;
  bool zip64 = false;         // sizes and offset in a zip64 extra field
};

// Appends value little-endian in width bytes and drops the higher bits: Put(s, 0x0102, 2) appends
// 0x02, 0x01, and Put(s, 0xFFFFFFFF, 2) appends 0xFFFF.
void Put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

struct RawZip {
  std::vector<RawEntry> entries;
  std::string comment;
  bool zip64_end = false;
  std::function<void(std::string&)> tweak_end;  // edits the end record's bytes
};

// Takes zip by value because it fills the derived fields of each entry in place.
std::string Build(RawZip zip) {
  std::string out;
  std::string directory;
  for (RawEntry& e : zip.entries) {
    if (e.data.empty()) {
      // Methods other than 8 get content unchanged, so a test of an unknown method passes its own
      // data.
      e.data = e.method == 8 ? DeflateBest(e.content) : e.content;
    }
    e.crc = e.crc != 0 ? e.crc : Crc(e.content);
    e.size = e.size != 0 ? e.size : e.content.size();
    e.compressed = e.compressed != 0 ? e.compressed : e.data.size();
    // The local record's offset is taken before it is written; both the central record and the
    // zip64 extra field refer to it.
    const std::uint64_t offset = out.size();
    std::string extra;
    // The zip64 extra field carries the tag, its length of 24, and then size, compressed size and
    // offset, 8 bytes each.
    if (e.zip64) {
      Put(extra, 1, 2);
      Put(extra, 24, 2);
      Put(extra, e.size, 8);
      Put(extra, e.compressed, 8);
      Put(extra, offset, 8);
    }
    // The fields shared by the local and the central record, from the version needed up to the
    // extra-field length; the time and date are written as zero.
    const auto fields = [&](std::string& s, bool central) {
      Put(s, 20, 2);
      Put(s, e.flags, 2);
      Put(s, e.method, 2);
      Put(s, 0, 4);
      Put(s, e.crc, 4);
      // With zip64 the 32-bit size fields hold 0xFFFFFFFF, so a reader has to take the sizes from
      // the extra field.
      Put(s, e.zip64 ? 0xFFFFFFFF : e.compressed, 4);
      Put(s, e.zip64 ? 0xFFFFFFFF : e.size, 4);
      Put(s, e.name.size(), 2);
      // Only the central record carries the extra field; the local header's extra length is 0 and
      // nothing follows its name there.
      Put(s, central ? extra.size() : 0, 2);
    };
    Put(out, 0x04034b50, 4);
    fields(out, false);
    out += e.name + e.data;
    Put(directory, 0x02014b50, 4);
    // The central record opens with an extra version field before the shared ones.
    Put(directory, 20, 2);
    fields(directory, true);
    // Comment length 0, then the entry's disk number, which a test can set to report a spanned
    // archive.
    Put(directory, 0, 2);
    Put(directory, e.disk, 2);
    // The internal and external attributes, 2 and 4 bytes of zero.
    Put(directory, 0, 6);
    Put(directory, e.zip64 ? 0xFFFFFFFF : offset, 4);
    directory += e.name + extra;
  }
  const std::uint64_t directory_offset = out.size();
  out += directory;
  const std::uint64_t count = zip.entries.size();
  // The zip64 end record is 44 bytes after its size field, followed by a locator that points back
  // to it at offset record and gives a total of one disk.
  if (zip.zip64_end) {
    const std::uint64_t record = out.size();
    Put(out, 0x06064b50, 4);
    Put(out, 44, 8);
    Put(out, 45, 4);
    Put(out, 0, 8);
    Put(out, count, 8);
    Put(out, count, 8);
    Put(out, directory.size(), 8);
    Put(out, directory_offset, 8);
    Put(out, 0x07064b50, 4);
    Put(out, 0, 4);
    Put(out, record, 8);
    Put(out, 1, 4);
  }
  // Field offsets in the end record: the disk numbers at 4 and 6, entry counts at 8 and 10,
  // directory size at 12, directory offset at 16 and comment length at 20. RefusesDamagedArchives
  // edits these through tweak_end.
  std::string end;
  Put(end, 0x06054b50, 4);
  Put(end, 0, 4);
  // When a zip64 end record is present, the counts, size and offset here are all-ones, so the
  // reader must follow the locator.
  Put(end, zip.zip64_end ? 0xFFFF : count, 2);
  Put(end, zip.zip64_end ? 0xFFFF : count, 2);
  Put(end, zip.zip64_end ? 0xFFFFFFFF : directory.size(), 4);
  Put(end, zip.zip64_end ? 0xFFFFFFFF : directory_offset, 4);
  Put(end, zip.comment.size(), 2);
  end += zip.comment;
  // The edit runs after the comment has been appended and touches only the end record, never the
  // directory or the zip64 records.
  if (zip.tweak_end) {
    zip.tweak_end(end);
  }
  return out + end;
}

class ZipReaderTest : public ::testing::Test {
 protected:
  // Writes the archive and opens it.
  ZipArchive& Open(const std::string& bytes) {
    path_ = (dir_.path() / "a.zip").string();
    test::WriteFile(path_, bytes);
    EXPECT_EQ(0, zip_.Open(path_));
    return zip_;
  }
  test::TempDir dir_;
  std::string path_;
  ZipArchive zip_;
};

TEST_F(ZipReaderTest, ListsReadsAndChecksEntriesOfEveryForm) {
  const std::string a = Image(2, 1);
  const std::string b = Image(1, 2);
  struct Case {
    const char* why;
    RawZip zip;
  };
  const Case cases[] = {
      {"deflated and stored", {{{.name = "a.nes", .content = a}, {.name = "b.nes", .content = b, .method = 0}}}},
      {"zip64 fields and end record", {{{.name = "a.nes", .content = a, .zip64 = true}, {.name = "b.nes", .content = b}}, "", true}},
      {"a comment longer than the first read", {{{.name = "a.nes", .content = a}, {.name = "b.nes", .content = b}}, std::string(60000, 'c')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ZipArchive& zip = Open(Build(c.zip));
    ASSERT_EQ(ArchiveProblem::kNone, zip.Directory().problem);
    ASSERT_EQ(2u, zip.Directory().entries.size());
    const ZipEntry& first = zip.Directory().entries[0];
    EXPECT_EQ("a.nes", first.name);
    EXPECT_EQ(a.size(), first.size);
    EXPECT_EQ(Crc(a), first.crc);
    std::string bytes;
    // ReadStart with 16 takes only the header-sized start of a deflated entry; ReadWhole then
    // reads the stored entry.
    EXPECT_EQ(ArchiveProblem::kNone, zip.ReadStart(first, 16, bytes));
    EXPECT_EQ(a.substr(0, 16), bytes);
    EXPECT_EQ(ArchiveProblem::kNone, zip.ReadWhole(zip.Directory().entries[1], bytes));
    EXPECT_EQ(b, bytes);
  }
}

// A directory larger than the first read of the archive's end, and an entry of a few bytes.
TEST_F(ZipReaderTest, ManyEntriesAndTinyOnes) {
  RawZip raw;
  // 300 entries with long names make the directory larger than the first read of the archive's
  // end; the contents run from 0 to 19 bytes.
  for (int i = 0; i < 300; ++i) {
    raw.entries.push_back({.name = "entry-with-a-long-name-" + std::to_string(i) + ".nes",
                           .content = std::string(static_cast<std::size_t>(i % 20), 'x')});
  }
  ZipArchive& zip = Open(Build(raw));
  ASSERT_EQ(ArchiveProblem::kNone, zip.Directory().problem);
  ASSERT_EQ(300u, zip.Directory().entries.size());
  std::string bytes;
  EXPECT_EQ(ArchiveProblem::kNone, zip.ReadWhole(zip.Directory().entries[299], bytes));
  EXPECT_EQ(std::string(19, 'x'), bytes);
  // Entry 5 holds 5 bytes, so asking for 16 gives back only the 5 it has.
  EXPECT_EQ(ArchiveProblem::kNone, zip.ReadStart(zip.Directory().entries[5], 16, bytes));
  EXPECT_EQ(std::string(5, 'x'), bytes);
}

// The data checksum from the stored CRC and the first 16 bytes is the one of the data itself,
// through every kind of source; only a verifying read notices an entry that differs from its CRC.
TEST_F(ZipReaderTest, DataCrcFromTheStoredCrcMatchesTheData) {
  const std::string image = Image(3, 7);
  // The data checksum covers the image after its 16-byte header.
  const std::uint32_t want = Crc(image.substr(16));
  // The second entry's stored CRC differs from its real CRC in the lowest bit, while its data is
  // identical to the first entry's.
  RawZip raw{{{.content = image}, {.name = "bad.nes", .content = image, .crc = Crc(image) ^ 1}}};
  auto zip = std::make_shared<ZipArchive>();
  const std::string path = (dir_.path() / "b.zip").string();
  test::WriteFile(path, Build(raw));
  ASSERT_EQ(0, zip->Open(path));
  const std::string loose = (dir_.path() / "a.nes").string();
  test::WriteFile(loose, image);
  std::unique_ptr<ImageSource> file;
  ASSERT_EQ(0, OpenLooseImage(loose, file));
  const auto entry = ZipEntrySource(zip, zip->Directory().entries[0]);
  const auto memory = MemoryImageSource(image);
  // A loose file, a zip entry and a memory buffer must give the same checksum, whether it is
  // derived (verify false) or recomputed (verify true).
  for (ImageSource* source : {file.get(), entry.get(), memory.get()}) {
    for (const bool verify : {false, true}) {
      std::uint32_t crc = 0;
      EXPECT_EQ(ArchiveProblem::kNone, DataCrcOf(*source, verify, crc));
      EXPECT_EQ(want, crc);
    }
  }
  const auto bad = ZipEntrySource(zip, zip->Directory().entries[1]);
  std::uint32_t crc = 0;
  // Without verification the checksum is derived from the wrong stored CRC, so it differs from
  // want without any error being reported; only the verifying read returns kBadCrc.
  EXPECT_EQ(ArchiveProblem::kNone, DataCrcOf(*bad, false, crc));
  EXPECT_NE(want, crc);
  EXPECT_EQ(ArchiveProblem::kBadCrc, DataCrcOf(*bad, true, crc));
}

// Every hostile or damaged form is refused with its reason, before anything is inflated beyond
// what the entry may hold.
TEST_F(ZipReaderTest, RefusesHostileEntriesWithAReason) {
  const std::string image = Image(1, 3);
  const std::string deflated = DeflateBest(image);
  struct Case {
    const char* why;
    RawEntry entry;
    // listed is what the directory alone reveals; the cases listed as kNone only fail once the
    // data is inflated or checked.
    ArchiveProblem listed;  // the entry's problem from the directory alone
    ArchiveProblem whole;   // reading it whole
  };
  const Case cases[] = {
      {"encrypted", {.content = image, .flags = 1}, ArchiveProblem::kEncrypted, ArchiveProblem::kEncrypted},
      {"strong encryption", {.content = image, .flags = 0x41}, ArchiveProblem::kEncrypted, ArchiveProblem::kEncrypted},
      {"AES method", {.content = image, .method = 99, .data = deflated}, ArchiveProblem::kEncrypted, ArchiveProblem::kEncrypted},
      {"bzip2", {.content = image, .method = 12, .data = deflated}, ArchiveProblem::kUnsupportedMethod, ArchiveProblem::kUnsupportedMethod},
      {"larger than any image", {.content = image, .size = kMaxImageBytes + 1}, ArchiveProblem::kTooLarge, ArchiveProblem::kTooLarge},
      {"compressed size beyond the file", {.content = image, .compressed = 1u << 30}, ArchiveProblem::kSizeLies, ArchiveProblem::kSizeLies},
      {"a ratio deflate cannot give", {.content = image, .size = deflated.size() * 2000}, ArchiveProblem::kSizeLies, ArchiveProblem::kSizeLies},
      {"stored sizes that differ", {.content = image, .method = 0, .size = image.size() - 1}, ArchiveProblem::kSizeLies, ArchiveProblem::kSizeLies},
      {"on another disk", {.content = image, .disk = 1}, ArchiveProblem::kSpanned, ArchiveProblem::kSpanned},
      {"data gives more than stated", {.content = image, .size = image.size() - 100}, ArchiveProblem::kNone, ArchiveProblem::kSizeLies},
      {"data gives less than stated", {.content = image, .size = image.size() + 100}, ArchiveProblem::kNone, ArchiveProblem::kSizeLies},
      {"damaged deflate stream", {.content = image, .data = std::string(deflated.size(), '\xff')}, ArchiveProblem::kNone, ArchiveProblem::kBadData},
      {"stream cut short", {.content = image, .data = deflated.substr(0, deflated.size() / 2)}, ArchiveProblem::kNone, ArchiveProblem::kBadData},
      {"wrong CRC", {.content = image, .crc = 0x12345678}, ArchiveProblem::kNone, ArchiveProblem::kBadCrc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ZipArchive& zip = Open(Build({{c.entry}}));
    ASSERT_EQ(ArchiveProblem::kNone, zip.Directory().problem);
    ASSERT_EQ(1u, zip.Directory().entries.size());
    const ZipEntry& e = zip.Directory().entries[0];
    EXPECT_EQ(c.listed, e.problem);
    // Starting from "left" checks that a refused read empties the output and does not leave stale
    // bytes in it.
    std::string bytes = "left";
    EXPECT_EQ(c.whole, zip.ReadWhole(e, bytes));
    if (c.whole != ArchiveProblem::kNone) {
      EXPECT_EQ("", bytes);
    }
  }
}

TEST_F(ZipReaderTest, RefusesDamagedArchives) {
  const std::string image = Image(1, 4);
  const std::string good = Build({{{.content = image}}});
  struct Case {
    const char* why;
    std::string bytes;
    ArchiveProblem problem;
  };
  // Returns a tweak that overwrites width bytes at offset at of the end record with value.
  const auto end_field = [](std::size_t at, std::uint64_t value, int width) {
    return [=](std::string& end) {
      std::string field;
      Put(field, value, width);
      end.replace(at, static_cast<std::size_t>(width), field);
    };
  };
  const Case cases[] = {
      {"no end record", good.substr(0, good.size() - 10), ArchiveProblem::kDamaged},
      {"empty file", "", ArchiveProblem::kDamaged},
      {"not a zip", std::string(5000, 'N'), ArchiveProblem::kDamaged},
      {"directory beyond the end record", Build({{{.content = image}}, "", false, end_field(16, 1u << 30, 4)}), ArchiveProblem::kDamaged},
      {"directory larger than the file", Build({{{.content = image}}, "", false, end_field(12, 1u << 30, 4)}), ArchiveProblem::kDamaged},
      {"more entries than the directory holds", Build({{{.content = image}}, "", false, [&](std::string& end) { end_field(8, 2, 2)(end); end_field(10, 2, 2)(end); }}), ArchiveProblem::kDamaged},
      {"several disks", Build({{{.content = image}}, "", false, end_field(4, 1, 2)}), ArchiveProblem::kSpanned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.problem, Open(c.bytes).Directory().problem);
    // A refused archive lists no entries.
    EXPECT_TRUE(zip_.Directory().entries.empty());
  }
  // A local header that is not one.
  std::string moved = good;
  // The central directory is intact and still lists the entry, but its local header no longer
  // starts with the signature, so only the read notices.
  moved[0] = 'X';
  // at(0) throws if the listing is empty, which fails the test instead of reading out of range.
  const ZipEntry& e = Open(moved).Directory().entries.at(0);
  std::string bytes;
  EXPECT_EQ(ArchiveProblem::kDamaged, zip_.ReadStart(e, 16, bytes));
}

// Random damage anywhere never crashes the reader nor yields bytes that differ from the CRC.
TEST_F(ZipReaderTest, RandomDamageIsRefusedOrHarmless) {
  const std::string image = Image(1, 5);
  const std::string good = Build({{{.content = image}, {.name = "b", .content = "xyz", .method = 0}}});
  // A fixed seed keeps the 300 trials the same on every run.
  std::mt19937 rng(3);
  for (int trial = 0; trial < 300; ++trial) {
    std::string bytes = good;
    for (int k = 0; k < 3; ++k) {
      // Each trial overwrites three random bytes anywhere, in headers, data or directory alike.
      bytes[rng() % bytes.size()] = static_cast<char>(rng());
    }
    ZipArchive& zip = Open(bytes);
    for (const ZipEntry& e : zip.Directory().entries) {
      std::string out;
      // A failure of any kind is allowed; only a read that claims success must match the stored
      // CRC.
      if (zip.ReadWhole(e, out) == ArchiveProblem::kNone) {
        EXPECT_EQ(e.crc, Crc(out));
      }
    }
  }
}

TEST(PlainEntryName, OnlyABareFileName) {
  struct Case {
    const char* name;
    bool plain;
  };
  const Case cases[] = {
      {"Game (U).nes", true}, {"", false},           {"..", false},
      {".", false},           {"dir/game.nes", false}, {"../game.nes", false},
      {"..\\game.nes", false}, {"C:game.nes", false},  {"/etc/passwd", false},
      {"a\nb.nes", false},    {"..nes", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.plain, PlainEntryName(c.name));
  }
}

}  // namespace
}  // namespace kelvap
