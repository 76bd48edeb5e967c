/*
 * Checks the image checksum pass against a plain reference that reads the data in 16384-byte
 * steps, over data lengths at 8 KB unit, 512-byte trainer and read-size edges and several PRG
 * counts. The same results are required from a reader that opens the header first and from the
 * in-memory form. Further tests fix what each checksum covers, PRG sections given in bytes, and
 * files that cannot be opened. The last group drives the bank analysis, which halves PRG and CHR
 * counts only while both halves hold equal bytes. Each image is a test header plus seeded
 * pseudo-random bytes, written into a temporary directory.
 */
#include "rom/image_checksums.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::CrcText;
using test::MakeHeader;
using test::TempDir;
using test::WriteFile;

// Preset into the sums so that a test can tell a text the pass left alone from one it wrote.
constexpr const char* kUntouched = "untouched";

// Pseudo-random bytes, different for each seed.
std::string Bytes(std::size_t n, std::uint32_t seed) {
  std::string s(n, '\0');
  // The seed is spread first so that nearby seeds start far apart. Each byte then comes from the
  // top bits of the state, because the low bits of this kind of step repeat with short periods.
  std::uint32_t x = seed * 2654435761u + 1u;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return s;
}

// The checksum pass written plainly, in 16384-byte reads, to compare the real one against.
struct Expected {
  std::string file_crc;
  std::string prg_crc;
  bool odd = false;
};
// Feeds each step's bytes less its trailing bytes that form no whole 8192-byte unit, keeping up to
// 512 of them for a trainer. Example: 40960 + 700 data bytes read as 16384, 16384 and 8892. Then
// 8892 % 8192 = 700, which is 512 or more, so 188 are left out and 40960 + 512 are covered.
Expected ReferenceChecksums(const std::string& file, int prg_count) {
  // PRG text starts as the sentinel, so a countdown that never reaches zero leaves it as the real
  // pass leaves the caller's text.
  Expected out{"", kUntouched, false};
  // Clamped so that `file.size() - pos` cannot wrap for a file shorter than a header.
  std::size_t pos = std::min<std::size_t>(16, file.size());
  std::string fed;
  int countdown = prg_count;
  for (;;) {
    // Decremented at the start of each step, so zero falls on the P-th step. With P = 0 it drops
    // to -1 on the first step and never returns to zero, so no PRG text is taken.
    if (countdown >= 0) {
      --countdown;
    }
    const std::size_t n = std::min<std::size_t>(16384, file.size() - pos);
    std::size_t r = n % 8192;
    if (r >= 512) {
      r -= 512;
    }
    if (r > 0) {
      out.odd = true;
    }
    fed.append(file, pos, n - r);
    pos += n;
    // P = 2 with one data byte: step 1 reads the byte and step 2 reads nothing but still reaches
    // zero, so the text is taken. With a header-only file, step 1 reads nothing and the loop ends
    // first.
    if (countdown == 0) {
      out.prg_crc = CrcText(fed);
    }
    // Stops only after a step that read nothing, which is why a section ending exactly at the
    // file's end is still taken.
    if (n == 0) {
      break;
    }
  }
  out.file_crc = CrcText(fed);
  return out;
}

// OddSize starts true, so each test shows that the pass writes false rather than keeping what it
// found.
ImageSums Untouched() {
  ImageSums sums;
  sums.FileCrc = kUntouched;
  sums.PrgCrc = kUntouched;
  sums.OddSize = true;
  return sums;
}

TEST(ImageChecksums, MatchesTheSixteenKilobyteReadsAroundEveryBoundary) {
  // Data lengths after the header: the 8 KiB unit and 512-byte trainer edges, the 16 KiB read
  // steps, and the edges of the larger pieces the real pass reads.
  const std::size_t lengths[] = {
      0,          1,           511,          512,           513,          8191,
      8192,       8192 + 511,  8192 + 512,   8192 + 513,    16383,        16384,
      16385,      16384 + 512, 24576,        32767,         32768,        32769,
      40960,      40960 + 100, 40960 + 512,  40960 + 700,   49151,        65536,
      131072 - 1, 131072,      131072 + 512, 131072 + 8191, 262144 + 700, (1u << 20) + 3};
  // Zero asks for no PRG text, and 255 lies past the data of most lengths here.
  const int prg_counts[] = {0, 1, 2, 3, 4, 8, 255};
  TempDir dir;
  const auto path = dir.path() / "a.nes";
  for (std::size_t length : lengths) {
    const std::string file =
        MakeHeader(2, 1, 0, 0) + Bytes(length, static_cast<std::uint32_t>(length));
    WriteFile(path, file);
    for (int prg : prg_counts) {
      SCOPED_TRACE("data length " + std::to_string(length) + ", PRG count " + std::to_string(prg));
      const Expected want = ReferenceChecksums(file, prg);
      ImageSums got = Untouched();
      ImageChecksums(path.string(), prg, got);
      EXPECT_EQ(want.file_crc, got.FileCrc);
      EXPECT_EQ(want.prg_crc, got.PrgCrc);
      EXPECT_EQ(want.odd, got.OddSize);
      // FileSize counts the header too.
      EXPECT_EQ(static_cast<std::int64_t>(file.size()), got.FileSize);
      EXPECT_EQ(CrcText(file), got.ContentCrc);
      // The same when the header is read alone first, as a run with header filters reads it.
      ImageReader reader;
      ASSERT_EQ(0, reader.Open(path.string(), ImageReader::FirstRead::kHeader));
      EXPECT_TRUE(std::equal(reader.Header().begin(), reader.Header().end(), file.begin()));
      ImageSums apart = Untouched();
      // The reader takes the PRG length in bytes: count times 16384.
      reader.Checksums(static_cast<std::uint64_t>(prg) * 16384, apart);
      EXPECT_EQ(want.file_crc, apart.FileCrc);
      EXPECT_EQ(want.prg_crc, apart.PrgCrc);
      EXPECT_EQ(want.odd, apart.OddSize);
      EXPECT_EQ(got.FileSize, apart.FileSize);
      EXPECT_EQ(got.ContentCrc, apart.ContentCrc);
      // The same from the bytes in memory, as an archive's entry is checksummed.
      ImageSums in_memory = Untouched();
      ChecksumsOfBytes(file, static_cast<std::uint64_t>(prg) * 16384, in_memory);
      EXPECT_EQ(got.FileCrc, in_memory.FileCrc);
      EXPECT_EQ(got.PrgCrc, in_memory.PrgCrc);
      EXPECT_EQ(got.OddSize, in_memory.OddSize);
      EXPECT_EQ(got.WholeCrc, in_memory.WholeCrc);
      EXPECT_EQ(got.FileSize, in_memory.FileSize);
    }
  }
}

TEST(ImageChecksums, ShortFilesAndCountdownEdges) {
  struct Case {
    const char* why;
    std::size_t file_size;  // header included
    int prg;
  };
  // With PRG count P the section text is taken at the P-th 16 KiB step even when that step
  // reads nothing, and never when the file ended a step earlier.
  const Case cases[] = {
      {"empty file, PRG 1: taken at once", 0, 1},
      {"empty file, PRG 2: never", 0, 2},
      {"half a header", 7, 1},
      {"header only", 16, 0},
      {"header only, PRG 2: ended before step 2", 16, 2},
      {"one byte of data, PRG 2: step 2 reads nothing", 17, 2},
      {"one step of data, PRG 2", 16 + 16384, 2},
      {"one step of data, PRG 3: ended before step 3", 16 + 16384, 3},
      {"one step and a byte, PRG 3", 16 + 16385, 3},
      {"two steps, PRG 3", 16 + 32768, 3},
  };
  TempDir dir;
  const auto path = dir.path() / "short.nes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The header and data are built at least `file_size` long and then cut, so sizes below 16 cut
    // into the header itself.
    const std::string file =
        (MakeHeader(c.prg, 0, 0, 0) + Bytes(c.file_size, 9)).substr(0, c.file_size);
    WriteFile(path, file);
    const Expected want = ReferenceChecksums(file, c.prg);
    ImageSums got = Untouched();
    ImageChecksums(path.string(), c.prg, got);
    EXPECT_EQ(want.file_crc, got.FileCrc);
    EXPECT_EQ(want.prg_crc, got.PrgCrc);
    EXPECT_EQ(want.odd, got.OddSize);
    EXPECT_EQ(static_cast<std::int64_t>(c.file_size), got.FileSize);
    // The whole file's checksum, for a file at least a header long.
    EXPECT_EQ(c.file_size >= 16 ? CrcText(file) : "", got.ContentCrc);
    ImageSums in_memory = Untouched();
    ChecksumsOfBytes(file, static_cast<std::uint64_t>(c.prg) * 16384, in_memory);
    EXPECT_EQ(got.FileCrc, in_memory.FileCrc);
    EXPECT_EQ(got.PrgCrc, in_memory.PrgCrc);
    EXPECT_EQ(got.OddSize, in_memory.OddSize);
  }
}

TEST(ImageChecksums, WhatTheChecksumsCover) {
  struct Case {
    const char* why;
    std::size_t length;
    int prg;
    std::size_t image_bytes;  // leading data bytes the image checksum covers
    std::size_t prg_bytes;
    bool odd;
  };
  // Example "4 KB": 4096 % 8192 = 4096, less 512 for a trainer leaves 3584 out, so only the first
  // 512 bytes are covered.
  const Case cases[] = {
      {"no data", 0, 0, 0, 0, false},
      {"trainer and 40 KB: all counted", 40960 + 512, 0, 40960 + 512, 0, false},
      {"40 KB and 100 bytes: the 100 left out", 40960 + 100, 0, 40960, 0, true},
      {"40 KB and 700 bytes: the last 188 left out", 40960 + 700, 0, 40960 + 512, 0, true},
      {"4 KB: all but 512 left out", 4096, 0, 512, 0, true},
      {"past the 128 KB read, 100 bytes left out", 139264 + 100, 0, 139264, 0, true},
      {"PRG 2 of 64 KB: the first 32 KB", 65536, 2, 65536, 32768, false},
  };
  TempDir dir;
  const auto path = dir.path() / "a.nes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string data = Bytes(c.length, 3);
    WriteFile(path, MakeHeader(c.prg, 0, 0, 0) + data);
    ImageSums got = Untouched();
    ImageChecksums(path.string(), c.prg, got);
    EXPECT_EQ(CrcText(data.substr(0, c.image_bytes)), got.FileCrc);
    // With PRG count 0 the caller's text is never replaced.
    EXPECT_EQ(c.prg == 0 ? kUntouched : CrcText(data.substr(0, c.prg_bytes)), got.PrgCrc);
    EXPECT_EQ(c.odd, got.OddSize);
    // Data a catalogue lists whole is found by the checksum of all of it.
    EXPECT_EQ(c.odd ? CrcText(data) : "", got.WholeCrc);
  }
  ImageSums got;
  WriteFile(path, MakeHeader(0, 0, 0, 0));
  ImageChecksums(path.string(), 0, got);
  // Data of no bytes still gets a text, written over the empty default: eight zeros.
  EXPECT_EQ("00000000", got.FileCrc);
}

TEST(ImageChecksums, PrgSectionGivenInBytes) {
  // NES 2.0 sizes need not be whole 16 KB banks: 8 KB of PRG, or 300 banks.
  TempDir dir;
  const auto path = dir.path() / "a.nes";
  const std::string data = Bytes(65536, 5);
  WriteFile(path, MakeHeader(0, 0, 0, 0) + data);
  ImageSums got;
  // The section is 8192 bytes. The whole 65536 is a multiple of 8192, so the image checksum covers
  // all of it.
  ImageChecksumsWithPrgBytes(path.string(), 8192, got);
  EXPECT_EQ(CrcText(data.substr(0, 8192)), got.PrgCrc);
  EXPECT_EQ(CrcText(data), got.FileCrc);
  ImageSums beyond = Untouched();
  ImageChecksumsWithPrgBytes(path.string(), 300 * 16384, beyond);
  EXPECT_EQ(kUntouched, beyond.PrgCrc);  // far beyond the data: no PRG checksum
}

TEST(ImageChecksums, FileThatCannotBeOpenedLeavesTextsUnchanged) {
  TempDir dir;
  // The directory itself cannot be opened as an image, just as the missing file cannot.
  for (const auto& path : {dir.path() / "missing.nes", dir.path()}) {
    SCOPED_TRACE(path.string());
    ImageSums got = Untouched();
    ImageChecksums(path.string(), 2, got);
    EXPECT_EQ(kUntouched, got.FileCrc);
    EXPECT_EQ(kUntouched, got.PrgCrc);
    // OddSize is cleared even though no byte was read, while both texts keep the sentinel.
    EXPECT_FALSE(got.OddSize);
    EXPECT_EQ(-1, got.FileSize);
  }
}

// An image whose banks are named by letters: equal letters give equal banks.
std::string BankImage(const std::string& prg_banks, const std::string& chr_banks, int prg_count,
                      int chr_count) {
  // The header's counts are given apart from the letters, so an image can claim banks it does not
  // hold.
  std::string img = MakeHeader(prg_count, chr_count, 0, 0);
  for (char b : prg_banks) {
    img += Bytes(16384, static_cast<std::uint32_t>(b));
  }
  for (char b : chr_banks) {
    img += Bytes(8192, 1000u + static_cast<std::uint32_t>(b));
  }
  return img;
}

TEST(AnalyseBanks, HalvesWhileBothHalvesAreEqual) {
  std::string forty;
  for (int i = 0; i < 8; ++i) {
    forty += "ABCDE";
  }
  std::string distinct;
  for (int i = 0; i < 200; ++i) {
    distinct += static_cast<char>(i);
  }
  // 128 different banks, each held twice in a row: 256 banks.
  const std::string twice = distinct.substr(0, 128) + distinct.substr(0, 128);
  struct Case {
    const char* why;
    std::string prg_banks;
    std::string chr_banks;
    int prg;
    int chr;
    BankCounts want;
  };
  // "forty" halves 40 to 20 to 10 to 5 and stops at the odd count. "ABCDABCD" stops at 4 because
  // AB and CD differ. With no data, absent banks compare equal, giving 1 and 1.
  const Case cases[] = {
      {"ABCDABCD", "ABCDABCD", "", 8, 0, {4, 0}},
      {"AAAAAAAA", "AAAAAAAA", "", 8, 0, {1, 0}},
      {"ABABABAB", "ABABABAB", "", 8, 0, {2, 0}},
      {"AAAABBBB stays", "AAAABBBB", "", 8, 0, {8, 0}},
      {"five banks repeated eight times", forty, "", 40, 0, {5, 0}},
      {"odd count unchanged", "AAA", "", 3, 0, {3, 0}},
      {"CHR halved on its own", "AB", "XYXY", 2, 4, {2, 2}},
      {"PRG 1: CHR banks right after it", "A", "XX", 1, 2, {1, 1}},
      {"PRG 1: different CHR banks", "A", "XY", 1, 2, {1, 2}},
      {"200 different PRG banks all kept", distinct, "", 200, 0, {200, 0}},
      {"160 different CHR banks all kept", "A", distinct.substr(0, 160), 1, 160, {1, 160}},
      {"256 PRG banks held twice", twice, "", 256, 0, {128, 0}},
      {"a copy beyond bank 128 is compared", twice.substr(0, 255) + "X", "", 256, 0, {256, 0}},
      {"missing banks differ from present ones", "AA", "", 4, 0, {4, 0}},
      {"missing banks equal each other", "", "", 4, 8, {1, 1}},
  };
  TempDir dir;
  const auto path = dir.path() / "banks.nes";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFile(path, BankImage(c.prg_banks, c.chr_banks, c.prg, c.chr));
    const BankCounts got = AnalyseBanks(path.string(), c.prg, c.chr, false);
    EXPECT_EQ(c.want.prg, got.prg);
    EXPECT_EQ(c.want.chr, got.chr);
  }
}

TEST(AnalyseBanks, PartialBankIsComparedOverTheBytesPresent) {
  TempDir dir;
  const auto path = dir.path() / "cut.nes";
  const std::string bank = Bytes(16384, 'A');
  // The second bank holds only the first half of the first one's bytes.
  WriteFile(path, MakeHeader(2, 0, 0, 0) + bank + bank.substr(0, 8192));
  // A second bank holding only half the bytes keeps the count at 2, while a whole copy halves it
  // to 1.
  EXPECT_EQ(2, AnalyseBanks(path.string(), 2, 0, false).prg);
  WriteFile(path, MakeHeader(2, 0, 0, 0) + bank + bank);
  EXPECT_EQ(1, AnalyseBanks(path.string(), 2, 0, false).prg);
}

TEST(AnalyseBanks, BanksAreCountedAfterTheTrainer) {
  TempDir dir;
  const auto path = dir.path() / "trainer.nes";
  const std::string bank = Bytes(16384, 5);
  // A 512-byte trainer comes before two equal banks.
  WriteFile(path, MakeHeader(2, 0, 0x04, 0) + Bytes(512, 6) + bank + bank);
  EXPECT_EQ(1, AnalyseBanks(path.string(), 2, 0, true).prg);
  // Counted from the header, the two banks would straddle the trainer and never match.
  EXPECT_EQ(2, AnalyseBanks(path.string(), 2, 0, false).prg);
}

TEST(AnalyseBanks, FileThatCannotBeOpenedGivesTheCountsUnchanged) {
  TempDir dir;
  // Without a readable file nothing is compared, so the counts come back as given.
  const BankCounts got = AnalyseBanks((dir.path() / "missing.nes").string(), 200, 64, false);
  EXPECT_EQ(200, got.prg);
  EXPECT_EQ(64, got.chr);
}

}  // namespace
}  // namespace kelvap
