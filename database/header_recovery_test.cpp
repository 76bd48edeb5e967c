#include "database/header_recovery.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/test_support.hpp"

namespace kelvap {
namespace {

std::uint32_t Crc(const std::string& bytes) {
  return std::stoul(test::CrcText(bytes), nullptr, 16);
}

std::string Text(const HeaderBytes& h) { return std::string(h.begin(), h.end()); }

HeaderBytes Nes2(std::uint8_t prg, std::uint8_t chr, std::uint8_t b6, std::uint8_t b7,
                 std::uint8_t b8 = 0, std::uint8_t b10 = 0, std::uint8_t b11 = 0,
                 std::uint8_t b12 = 0, std::uint8_t b15 = 1) {
  return {'N', 'E', 'S', 0x1A, prg, chr, b6, b7, b8, 0, b10, b11, b12, 0, 0, b15};
}

// The checksum of header and data follows from the data's checksum and length alone.
TEST(HeaderedCrc, EqualsTheChecksumOfTheWholeFile) {
  const HeaderBytes header = Nes2(1, 1, 0x13, 0x48, 0, 0x70, 0, 1);
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{24576},
                                 std::size_t{24576 + 512}, std::size_t{100000}}) {
    SCOPED_TRACE(size);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
      data[i] = static_cast<char>((i * 131) ^ (i >> 7));
    }
    EXPECT_EQ(HeaderedCrc(header, Crc(data), size), Crc(Text(header) + data));
  }
}

TEST(RecoverHeader, FindsTheOneHeaderThatGivesTheChecksum) {
  struct Case {
    const char* why;
    HeaderBytes header;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"NROM, vertical, multi-region", Nes2(2, 1, 0x01, 0x08, 0, 0, 0, 2), 40960},
      {"MMC1 with battery RAM and CHR RAM", Nes2(8, 0, 0x12, 0x08, 0, 0x70, 0x07), 131072},
      {"mapper 300 with submapper 2, PAL", Nes2(16, 16, 0xC0, 0x28, 0x21, 0x07, 0, 1), 393216},
      {"trainer", Nes2(2, 1, 0x04, 0x08), 40960 + 512},
      {"no expansion device given", Nes2(4, 4, 0x40, 0x08, 0, 0, 0, 0, 0), 98304},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::uint32_t data_crc = 0x5eed0000u + static_cast<std::uint32_t>(c.size);
    const HeaderRecovery r =
        RecoverHeader(HeaderedCrc(c.header, data_crc, c.size), data_crc, c.size);
    EXPECT_EQ(r.status, RecoveryStatus::kRecovered);
    EXPECT_EQ(r.header, c.header);
  }
}

// Entries of a real catalogue: the headered and the headerless checksum of the same dump.
TEST(RecoverHeader, RealCatalogueEntries) {
  HeaderRecovery r = RecoverHeader(0x393A432Fu, 0xD445F698u, 40960);
  ASSERT_EQ(r.status, RecoveryStatus::kRecovered);
  EXPECT_EQ(r.header, Nes2(2, 1, 0x01, 0x08, 0, 0, 0, 2));
  r = RecoverHeader(0xAF8E6EA8u, 0x574E5F8Bu, 262144);
  ASSERT_EQ(r.status, RecoveryStatus::kRecovered);
  EXPECT_EQ(r.header, Nes2(8, 16, 0x12, 0x08, 0, 0x70, 0, 1));
}

TEST(RecoverHeader, RefusesWhatItCannotPin) {
  // Two plausible headers give this pair of checksums: none is chosen.
  HeaderRecovery r = RecoverHeader(0x3278E9EDu, 0x52B29DABu, 1048576);
  EXPECT_EQ(r.status, RecoveryStatus::kAmbiguous);
  EXPECT_EQ(r.matches, 2);
  EXPECT_EQ(r.header, HeaderBytes{});

  // A VS System header lies outside what is searched: no match rather than a wrong one.
  HeaderBytes vs = Nes2(4, 2, 0x00, 0x09);
  vs[13] = 0x12;
  r = RecoverHeader(HeaderedCrc(vs, 0x1234u, 81920), 0x1234u, 81920);
  EXPECT_EQ(r.status, RecoveryStatus::kNoMatch);
  EXPECT_EQ(r.header, HeaderBytes{});

  // A checksum pair that does not belong together.
  EXPECT_EQ(RecoverHeader(0x11111111u, 0x22222222u, 40960).status, RecoveryStatus::kNoMatch);

  // Data that is no whole number of 8 KB units is not searched.
  EXPECT_EQ(RecoverHeader(0x393A432Fu, 0xD445F698u, 40961).status, RecoveryStatus::kUnusualSize);
}

// Only sizes that bank counts can state are searched; the search over a 15-digit size once
// took 80 seconds an entry.
TEST(DataSizeFitsHeader, WholeUnitsUpToTheLargestCounts) {
  constexpr std::uint64_t kLargest = 3839 * 16384 + 3839 * 8192;
  struct Case {
    const char* why;
    std::uint64_t size;
    bool fits;
  };
  const Case cases[] = {
      {"one PRG bank", 16384, true},
      {"3839 PRG and 3839 CHR banks", kLargest, true},
      {"the same with a trainer", kLargest + 512, true},
      {"one 8 KB unit more: a count of 0xF00 is an exponent form", kLargest + 8192, false},
      {"15 digits of whole 8 KB units", 999999999991808, false},
      {"largest 64-bit value", UINT64_MAX, false},
      {"no whole 8 KB units", 40961, false},
      {"a trainer's 512 bytes twice", 16384 + 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(DataSizeFitsHeader(c.size), c.fits);
    if (!c.fits) {
      EXPECT_EQ(RecoverHeader(0x393A432Fu, 0xD445F698u, c.size).status,
                RecoveryStatus::kUnusualSize);
    }
  }
}

}  // namespace
}  // namespace kelvap
