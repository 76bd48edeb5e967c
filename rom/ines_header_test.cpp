#include "rom/ines_header.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::TempDir;
using test::WriteFile;

HeaderBytes Header(std::uint8_t flags6, std::uint8_t flags7, std::uint8_t prg = 1,
                   std::uint8_t chr = 1, const std::string& reserved = "") {
  HeaderBytes b{'N', 'E', 'S', 0x1A, prg, chr, flags6, flags7};
  for (std::size_t i = 0; i < reserved.size() && i < 8; ++i) {
    b[8 + i] = static_cast<std::uint8_t>(reserved[i]);
  }
  return b;
}

TNesHdr Decode(const HeaderBytes& b) {
  TNesHdr h;
  h.DecodeHeader(b);
  return h;
}

TEST(NesHeader, MapperNumber) {
  struct Case {
    const char* why;
    HeaderBytes bytes;
    int mapper;
  };
  const Case cases[] = {
      {"both nibbles", Header(0x13, 0x40), 65},
      {"VS bit adds 256", Header(0x30, 0x01), 259},
      {"VS bit, small mapper-0 board", Header(0x00, 0x01, 2, 1), 0},
      {"VS bit, mapper 0 with 5 PRG banks", Header(0x00, 0x01, 5, 1), 256},
      {"VS bit, mapper 0 with 3 CHR banks", Header(0x00, 0x01, 2, 3), 256},
      {"VS bit, mapper 1 at its limits", Header(0x10, 0x01, 8, 16), 1},
      {"VS bit, mapper 4 with 17 CHR banks", Header(0x40, 0x01, 8, 17), 260},
      {"VS bit, mapper 2 without CHR", Header(0x20, 0x01, 8, 0), 2},
      {"VS bit, mapper 2 with CHR", Header(0x20, 0x01, 8, 1), 258},
      {"VS bit, mapper 99 always kept", Header(0x30, 0x61, 64, 64), 99},
      {"VS bit, mapper 151 always kept", Header(0x70, 0x91, 64, 64), 151},
      {"VS bit, mapper 255 gives 511", Header(0xF0, 0xF1), 511},
      {"PlayChoice bit never adds 256", Header(0x30, 0x02), 3},
      {"VS and PlayChoice bits together", Header(0x30, 0x03), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.mapper, Decode(c.bytes).MapperNumber());
  }
}

TEST(NesHeader, DecodesFlagsAndResetsTags) {
  TNesHdr h;
  h.Tags = "1234567890";
  h.DecodeHeader(Header(0x13, 0x40, 2, 1));
  EXPECT_TRUE(h.IsINes());
  EXPECT_EQ(2, h.PrgCount);
  EXPECT_EQ(1, h.ChrCount);
  EXPECT_EQ(65, h.MapperByte);
  EXPECT_EQ(1, h.Mirroring);
  EXPECT_EQ(1, h.Battery);
  EXPECT_EQ(0, h.Trainer);
  EXPECT_EQ(0, h.FourScreen);
  EXPECT_EQ(0, h.SystemBits);
  EXPECT_EQ("0000000000", h.Tags);

  h.DecodeHeader(Header(0x0C, 0x0D));
  EXPECT_EQ(0, h.Mirroring);
  EXPECT_EQ(0, h.Battery);
  EXPECT_EQ(1, h.Trainer);
  EXPECT_EQ(1, h.FourScreen);
  EXPECT_EQ(0x0D, h.SystemBits);
}

TEST(NesHeader, EncodeReproducesAnyDecodedBytes) {
  std::mt19937 rng(5);
  for (int i = 0; i < 500; ++i) {
    HeaderBytes b;
    for (auto& x : b) {
      x = static_cast<std::uint8_t>(rng());
    }
    const TNesHdr h = Decode(b);
    ASSERT_EQ(b, h.EncodeHeader());
    ASSERT_TRUE(h.SameHeader(b));
  }
}

TEST(NesHeader, ReservedTextIsKeptButNeverAgrees) {
  const HeaderBytes dirty = Header(0x10, 0x00, 8, 0, "DiskDude");
  const TNesHdr h = Decode(dirty);
  EXPECT_TRUE(h.IsINes());
  EXPECT_EQ(1, h.MapperByte);
  EXPECT_FALSE(h.ReservedClean());
  EXPECT_EQ(dirty, h.EncodeHeader());
  EXPECT_FALSE(h.SameHeader(Header(0x10, 0x00, 8, 0)));
  EXPECT_TRUE(Decode(Header(0x10, 0x00, 8, 0)).ReservedClean());
}

TEST(NesHeader, ChangedCountsAreEncoded) {
  TNesHdr h = Decode(Header(0x10, 0x00, 16, 16));
  h.PrgCount = 8;
  h.ChrCount = 0;
  EXPECT_EQ(Header(0x10, 0x00, 8, 0), h.EncodeHeader());
  EXPECT_FALSE(h.SameHeader(Header(0x10, 0x00, 16, 16)));
}

TEST(NesHeader, ReadHeaderFromFiles) {
  struct Case {
    const char* why;
    std::string content;  // empty with `is_dir` or `missing`
    bool is_dir = false;
    bool missing = false;
    bool ines = false;
    int prg = 0;
    int chr = 0;
    int mirroring = 0;
  };
  const std::string full(reinterpret_cast<const char*>(Header(0x01, 0x00, 2, 1).data()), 16);
  const Case cases[] = {
      {"whole header", full + "data", false, false, true, 2, 1, 1},
      {"short file with the signature: the rest reads as zero", full.substr(0, 5), false, false,
       true, 2, 0},
      {"empty file", "", false, false, false},
      {"other file", "PK\x03\x04 not an image", false, false, false},
      {"directory", "", true, false, false},
      {"missing file", "", false, true, false},
  };
  TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto path = dir.path() / ("f" + std::to_string(n++));
    if (c.is_dir) {
      std::filesystem::create_directory(path);
    } else if (!c.missing) {
      WriteFile(path, c.content);
    }
    TNesHdr h;
    h.Tags = "1111111111";
    ReadHeader(h, path.string());
    EXPECT_EQ(c.ines, h.IsINes());
    EXPECT_EQ("0000000000", h.Tags);
    if (c.ines) {
      EXPECT_EQ(c.prg, h.PrgCount);
      EXPECT_EQ(c.chr, h.ChrCount);
      EXPECT_EQ(c.mirroring, h.Mirroring);
    }
    if (c.is_dir || c.missing || c.content.empty()) {
      EXPECT_EQ(' ', h.Magic[0]);  // nothing read: the prepared blank
    }
  }
}

TEST(NesHeader, PlausibleCounts) {
  struct Case {
    int count;
    bool prg;
    bool chr;
  };
  const Case cases[] = {{0, true, true},    {3, false, false},   {40, true, false},
                        {48, false, false}, {64, true, true},    {96, true, false},
                        {128, true, true},  {129, false, false}, {255, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(c.prg, PlausiblePrgCount(c.count));
    EXPECT_EQ(c.chr, PlausibleChrCount(c.count));
  }
}

}  // namespace
}  // namespace kelvap
