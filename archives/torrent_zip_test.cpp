#include "archives/torrent_zip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "archives/zip_reader.hpp"
#include "rom/crc32.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

std::string Write(std::vector<ZipInput> entries) {
  std::string out;
  EXPECT_EQ(ArchiveProblem::kNone,
            WriteTorrentZip(std::move(entries), [&out](std::string_view b) { out.append(b); }));
  return out;
}

std::vector<ZipInput> Entries() {
  return {{"b.nes", test::MakeImage({.prg = 2, .chr = 1, .seed = 2})},
          {"A.nes", test::MakeImage({.prg = 1, .chr = 0, .seed = 1})},
          {"dir\\c.nes", std::string(40000, '\xff')},
          {"empty", ""}};
}

std::uint16_t U16(const std::string& s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) |
                                    (static_cast<unsigned char>(s[at + 1]) << 8));
}

// The same entries, in any order, give the same bytes; the reader finds the canonical form, the
// entries in lower-case order with "/" for "\", and their content whole.
TEST(TorrentZip, SameEntriesSameBytesInCanonicalForm) {
  const std::string bytes = Write(Entries());
  std::vector<ZipInput> reversed = Entries();
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(bytes, Write(reversed));

  test::TempDir dir;
  const std::string path = (dir.path() / "t.zip").string();
  test::WriteFile(path, bytes);
  ZipArchive zip;
  ASSERT_EQ(0, zip.Open(path));
  ASSERT_EQ(ArchiveProblem::kNone, zip.Directory().problem);
  EXPECT_TRUE(IsTorrentZip(zip.Directory()));
  const std::vector<std::string> order = {"A.nes", "b.nes", "dir/c.nes", "empty"};
  ASSERT_EQ(order.size(), zip.Directory().entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    const ZipEntry& e = zip.Directory().entries[i];
    EXPECT_EQ(order[i], e.name);
    EXPECT_EQ(kZipDeflated, e.method);
    EXPECT_EQ(2, e.flags);
    std::string content;
    EXPECT_EQ(ArchiveProblem::kNone, zip.ReadWhole(e, content));
  }
  // The first local header's fixed fields: version 20, flags 2, method 8, time, date, no extra.
  EXPECT_EQ(20, U16(bytes, 4));
  EXPECT_EQ(2, U16(bytes, 6));
  EXPECT_EQ(8, U16(bytes, 8));
  EXPECT_EQ(0xBC00, U16(bytes, 10));
  EXPECT_EQ(0x2198, U16(bytes, 12));
  EXPECT_EQ(0, U16(bytes, 28));

  // A changed directory no longer matches its comment.
  std::string changed = bytes;
  changed[changed.size() - 22 - 22 - 10] ^= 1;  // inside the last directory record
  test::WriteFile(path, changed);
  ASSERT_EQ(0, zip.Open(path));
  EXPECT_FALSE(IsTorrentZip(zip.Directory()));
}

TEST(TorrentZip, NamesBeyondAsciiAreMarkedUtf8) {
  test::TempDir dir;
  const std::string path = (dir.path() / "u.zip").string();
  test::WriteFile(path, Write({{"J\xc3\xa9ux.nes", "x"}}));
  ZipArchive zip;
  ASSERT_EQ(0, zip.Open(path));
  ASSERT_EQ(1u, zip.Directory().entries.size());
  EXPECT_EQ(0x802, zip.Directory().entries[0].flags);
}

}  // namespace
}  // namespace kelvap
