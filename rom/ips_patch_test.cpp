/*
 * Tests IPS decoding and application. Small helpers build patch bytes: big-endian numbers,
 * ordinary records, run records, and the "PATCH"/"EOF" frame. The decoder tests check the
 * signature, the end marker, records cut short, and that run records are never expanded.
 * IpsApplier is tested for its single forward pass, both on a whole image and in chunks. A fixture
 * in a temporary directory then runs ApplyIpsPatch on files, checking its result, the backup it
 * leaves and the refusals that leave the disk unchanged.
 */
#include "rom/ips_patch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = test::fs;

// Writes the `width` low bytes of `value`, most significant first. Be(0x8010, 3) gives the bytes
// 00 80 10.
std::string Be(std::uint32_t value, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return out;
}

std::string Record(std::uint32_t offset, const std::string& data) {
  return Be(offset, 3) + Be(static_cast<std::uint32_t>(data.size()), 2) + data;
}

// A size of 0 turns the record into a run: a 2-byte length and then the single byte value.
std::string RunRecord(std::uint32_t offset, std::uint32_t length, char value) {
  return Be(offset, 3) + Be(0, 2) + Be(length, 2) + value;
}

std::string Patch(const std::string& records) { return "PATCH" + records + "EOF"; }

// An image of `size` bytes that differ from their neighbours.
std::string Bytes(std::size_t size) {
  // Byte i is i*7+3 modulo 256, so neighbouring bytes always differ by 7. A patch byte equal to a
  // neighbour therefore still counts as a change.
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    out[i] = static_cast<char>(i * 7 + 3);
  }
  return out;
}

TEST(DecodeIps, ReadsRecordsUpToTheEnd) {
  struct Case {
    const char* why;
    std::string patch;
    bool signature_ok;
    bool complete;
    std::size_t records;
  };
  const std::string two = Record(16, "ab") + RunRecord(100, 3, 'x');
  // In the cut-short cases, Record(200, "abcd") is 9 bytes and is cut to 7, leaving 2 of its 4
  // data bytes. The 8-byte run record is cut to 6, leaving only one byte of its length. Either way
  // the two whole records before it are kept, but the patch is not complete.
  const Case cases[] = {
      {"signature and end only", Patch(""), true, true, 0},
      {"two records", Patch(two), true, true, 2},
      {"one letter wrong", "PATCk" + two + "EOF", false, false, 0},
      {"shorter than the signature", "PAT", false, false, 0},
      {"no end marker", "PATCH" + two, true, false, 2},
      {"ends inside a record's data", "PATCH" + two + Record(200, "abcd").substr(0, 7), true, false,
       2},
      {"ends inside a run record", "PATCH" + two + RunRecord(200, 5, 'y').substr(0, 6), true, false,
       2},
      {"bytes after the end marker ignored", Patch(two) + Record(5, "zz"), true, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const IpsPatch patch = DecodeIps(c.patch);
    EXPECT_EQ(c.signature_ok, patch.signature_ok);
    EXPECT_EQ(c.complete, patch.complete);
    EXPECT_EQ(c.records, patch.records.size());
  }
  const IpsPatch patch = DecodeIps(Patch(two));
  EXPECT_EQ(16u, patch.records[0].offset);
  EXPECT_EQ("ab", patch.records[0].data);
  EXPECT_EQ(100u, patch.records[1].offset);
  EXPECT_EQ(3u, patch.records[1].Size());
  EXPECT_EQ('x', patch.records[1].ByteAt(2));
}

TEST(DecodeIps, RunRecordsAreNeverSpelledOut) {
  // 32,768 runs of 65,535 bytes: 2 GB if each were expanded.
  std::string runs;
  for (std::uint32_t i = 0; i < 32768; ++i) {
    runs += RunRecord(16 + i, 65535, 'r');
  }
  const IpsPatch patch = DecodeIps(Patch(runs));
  ASSERT_EQ(32768u, patch.records.size());
  for (const IpsRecord& record : patch.records) {
    ASSERT_TRUE(record.data.empty());
    ASSERT_EQ(65535u, record.Size());
  }
}

TEST(ApplyIpsRecords, OneForwardPass) {
  struct Change {
    std::size_t at;
    std::string bytes;
  };
  struct Case {
    const char* why;
    std::string records;
    std::vector<Change> changes;
  };
  // The image is 40000 bytes. A record at 39999 keeps only its first byte. For the out-of-order
  // pair, "aaaa" covers 100-103 and the 100-byte record starting at 50 is applied only from 104 to
  // 149, which is 46 bytes. A record ending at 12 is already behind the position and is skipped.
  const Case cases[] = {
      {"first byte after the header", Record(16, "\x01"), {{16, "\x01"}}},
      {"run of 0xEA at 0x8010", RunRecord(0x8010, 3, '\xEA'), {{0x8010, "\xEA\xEA\xEA"}}},
      {"straddles 32768", Record(32766, "wxyz"), {{32766, "wxyz"}}},
      {"beyond the end", Record(40000, "zz"), {}},
      {"cut at the end", Record(39999, "zz"), {{39999, "z"}}},
      {"out of order: only the part ahead of the position",
       Record(100, "aaaa") + Record(50, std::string(100, 'b')),
       {{100, "aaaa"}, {104, std::string(46, 'b')}}},
      {"a record behind the position is skipped",
       Record(100, "aa") + Record(10, "cc"),
       {{100, "aa"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string expected = Bytes(40000);
    for (const Change& change : c.changes) {
      expected.replace(change.at, change.bytes.size(), change.bytes);
    }
    std::string image = Bytes(40000);
    ApplyIpsRecords(image, DecodeIps(Patch(c.records)).records);
    EXPECT_TRUE(image == expected);
  }
}

TEST(IpsApplier, ChunksGiveTheSameResultAsOnePass) {
  const IpsPatch patch =
      DecodeIps(Patch(Record(5, "abc") + RunRecord(9, 4, 'r') + Record(15, "xyz")));
  std::string whole = Bytes(20);
  ApplyIpsRecords(whole, patch.records);
  std::string chunked = Bytes(20);
  IpsApplier applier(patch.records);
  // Three-byte chunks over 20 bytes, the last one 2 bytes, split each record across chunk
  // boundaries. The applier must carry its position from one chunk to the next.
  for (std::size_t at = 0; at < chunked.size(); at += 3) {
    applier.Apply(chunked.data() + at, std::min<std::size_t>(3, chunked.size() - at));
  }
  EXPECT_EQ(whole, chunked);
}

class IpsFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (temp_.path() / name).string(); }
  TempDir temp_;
  // The backup is expected under the image's name with ".bak", beside the image. The 70000-byte
  // image needs three 32768-byte reads.
  const std::string image_ = Path("Game.nes");
  const std::string backup_ = Path("Game.bak");
  const std::string patch_ = Path("0a1b2c3d.ips");
  const std::string old_ = Bytes(70000);
};

TEST_F(IpsFileTest, AppliesAcrossChunksAndKeepsTheBackup) {
  WriteFile(image_, old_);
  // The second record crosses the 32768-byte chunk boundary. The third starts at the image's last
  // byte, so its 'b' falls past the end and the image keeps its length.
  WriteFile(patch_, Patch(Record(16, "\x42") + Record(32766, "wxyz") + Record(69999, "ab")));
  ASSERT_EQ(FileResult::Ok(), ApplyIpsPatch(image_, patch_, Backup::kKeep));
  std::string expected = old_;
  expected[16] = '\x42';
  expected.replace(32766, 4, "wxyz");
  expected[69999] = 'a';
  EXPECT_TRUE(ReadFile(image_) == expected);
  EXPECT_TRUE(ReadFile(backup_) == old_);
}

TEST_F(IpsFileTest, PatchThatChangesNoByteLeavesTheImageAlone) {
  struct Case {
    const char* why;
    std::string records;
  };
  const Case cases[] = {
      {"no records", ""},
      {"bytes the image already holds, in a later chunk too",
       Record(20, old_.substr(20, 3)) + Record(40000, old_.substr(40000, 2))},
      {"only past the end of the image", Record(70000, "zz")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case rewrites the image and patch, so the no-backup check sees only this case.
    WriteFile(image_, old_);
    WriteFile(patch_, Patch(c.records));
    EXPECT_EQ(FileResult::NothingToDo(), ApplyIpsPatch(image_, patch_, Backup::kKeep));
    EXPECT_TRUE(ReadFile(image_) == old_);
    EXPECT_FALSE(fs::exists(backup_));
  }
}

TEST_F(IpsFileTest, ImageLargerThanAnyNesImageIsRefused) {
  WriteFile(image_, old_);
  // The file is made one byte longer than any NES image, so the size check alone has to refuse it.
  fs::resize_file(image_, kMaxImageBytes + 1);
  WriteFile(patch_, Patch(Record(16, "\x42")));
  IpsRefusal refusal = IpsRefusal::kNone;
  EXPECT_EQ(FileResult::Refused(), ApplyIpsPatch(image_, patch_, Backup::kKeep, &refusal));
  EXPECT_EQ(IpsRefusal::kTooLarge, refusal);
  EXPECT_EQ(kMaxImageBytes + 1, fs::file_size(image_));
  EXPECT_FALSE(fs::exists(backup_));
}

TEST_F(IpsFileTest, RefusalsLeaveNoBackup) {
  struct Case {
    const char* why;
    std::string image;
    std::string patch;  // empty: no patch file
    IpsRefusal refusal;
  };
  const Case cases[] = {
      {"signature wrong in one letter", image_, "PATCkEOF", IpsRefusal::kNotIps},
      {"no patch file", image_, "", IpsRefusal::kUnreadable},
      {"no end marker", image_, "PATCH" + Record(20, "ok"), IpsRefusal::kCutShort},
      {"ends inside a record", image_, "PATCH" + Record(20, "ok") + Record(40, "lost").substr(0, 6),
       IpsRefusal::kCutShort},
      {"image named like a backup", Path("Game.BAK"), Patch(Record(16, "\x42")),
       IpsRefusal::kBackupImage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The patch from the previous case is removed, so "no patch file" really has none.
    fs::remove(patch_);
    WriteFile(c.image, old_);
    if (!c.patch.empty()) {
      WriteFile(patch_, c.patch);
    }
    IpsRefusal refusal = IpsRefusal::kNone;
    EXPECT_EQ(FileResult::Refused(), ApplyIpsPatch(c.image, patch_, Backup::kKeep, &refusal));
    EXPECT_EQ(c.refusal, refusal);
    EXPECT_TRUE(ReadFile(c.image) == old_);
    // Only the image and the patch: no backup beside them (where letter case is ignored,
    // "Game.bak" would name the image "Game.BAK" itself).
    for (const auto& entry : fs::directory_iterator(temp_.path())) {
      // image_ is allowed too because the earlier cases wrote Game.nes; the only file that counts
      // against the test is a backup.
      EXPECT_TRUE(entry.path().string() == c.image || entry.path().string() == patch_ ||
                  entry.path().string() == image_)
          << entry.path();
    }
  }
}

}  // namespace
}  // namespace kelvap
