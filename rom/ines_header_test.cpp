/*
 * Checks the decoding and encoding of the 16-byte iNES header. Byte buffers built by
 * test::HeaderOf are decoded into TNesHdr, and the test reads back the mapper number, flags,
 * counts, NES 2.0 fields and size checks. Several tests require EncodeHeader to give back exactly
 * the decoded bytes, reserved text included. ReadHeader is tested against real files, directories
 * and missing paths in a temporary directory. The last test covers the PRG and CHR bank-count
 * plausibility checks.
 */
#include "rom/ines_header.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/header_bytes.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::TempDir;
using test::WriteFile;

// Puts the flag bytes first, because most cases vary only those; PRG and CHR default to one bank
// each. Without reserved text, the decoded header counts as clean, as
// ReservedTextIsKeptButNeverAgrees checks at its end.
HeaderBytes Header(std::uint8_t flags6, std::uint8_t flags7, std::uint8_t prg = 1,
                   std::uint8_t chr = 1, const std::string& reserved = "") {
  return test::HeaderOf(prg, chr, flags6, flags7, reserved);
}

// The mapper's low nibble comes from byte 6's high nibble and its high nibble from byte 7's.
// Header(0x13, 0x40) gives 0x41 = 65. The VS bit (byte 7 bit 0) adds 256 only for some mapper and
// size combinations. Mapper 0 stays 0 with 2 PRG and 1 CHR but becomes 256 with 5 PRG or 3 CHR.
// Mappers 99 and 151 are kept at any size. The PlayChoice bit (bit 1) never adds 256, even when it
// is set together with the VS bit.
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
    EXPECT_EQ(c.mapper, test::Decoded(c.bytes).MapperNumber());
  }
}

// Tags starts non-zero so the test can show that DecodeHeader resets it to ten '0' characters.
TEST(NesHeader, DecodesFlagsAndResetsTags) {
  TNesHdr h;
  h.Tags = "1234567890";
  h.DecodeHeader(Header(0x13, 0x40, 2, 1));
  EXPECT_TRUE(h.IsINes());
  EXPECT_EQ(2, h.PrgCount);
  EXPECT_EQ(1, h.ChrCount);
  EXPECT_EQ(65, h.MapperByte);
  // Byte 6 = 0x13 sets bit 0 (mirroring) and bit 1 (battery) but not bit 2 (trainer) or bit 3
  // (four-screen).
  EXPECT_EQ(1, h.Mirroring);
  EXPECT_EQ(1, h.Battery);
  EXPECT_EQ(0, h.Trainer);
  EXPECT_EQ(0, h.FourScreen);
  EXPECT_EQ(0, h.SystemBits);
  EXPECT_EQ("0000000000", h.Tags);

  // 0x0C sets only bits 2 and 3. SystemBits holds the low nibble of byte 7, which is 0x0D here and
  // was 0 for 0x40 above.
  h.DecodeHeader(Header(0x0C, 0x0D));
  EXPECT_EQ(0, h.Mirroring);
  EXPECT_EQ(0, h.Battery);
  EXPECT_EQ(1, h.Trainer);
  EXPECT_EQ(1, h.FourScreen);
  EXPECT_EQ(0x0D, h.SystemBits);
}

// A fixed seed makes the 500 random headers the same on every run. Each one, however meaningless,
// must encode back to its own bytes and compare equal with SameHeader.
TEST(NesHeader, EncodeReproducesAnyDecodedBytes) {
  std::mt19937 rng(5);
  for (int i = 0; i < 500; ++i) {
    HeaderBytes b;
    for (auto& x : b) {
      x = static_cast<std::uint8_t>(rng());
    }
    const TNesHdr h = test::Decoded(b);
    ASSERT_EQ(b, h.EncodeHeader());
    ASSERT_TRUE(h.SameHeader(b));
  }
}

// Text in the reserved bytes still decodes as mapper 1 and is written back unchanged by
// EncodeHeader. SameHeader still reports a difference from the same header without that text.
TEST(NesHeader, ReservedTextIsKeptButNeverAgrees) {
  const HeaderBytes dirty = Header(0x10, 0x00, 8, 0, "DiskDude");
  const TNesHdr h = test::Decoded(dirty);
  EXPECT_TRUE(h.IsINes());
  EXPECT_EQ(1, h.MapperByte);
  EXPECT_FALSE(h.ReservedClean());
  EXPECT_EQ(dirty, h.EncodeHeader());
  EXPECT_FALSE(h.SameHeader(Header(0x10, 0x00, 8, 0)));
  EXPECT_TRUE(test::Decoded(Header(0x10, 0x00, 8, 0)).ReservedClean());
}

// Counts changed after decoding are what EncodeHeader writes. The result then no longer matches
// the bytes it was decoded from.
TEST(NesHeader, ChangedCountsAreEncoded) {
  TNesHdr h = test::Decoded(Header(0x10, 0x00, 16, 16));
  h.PrgCount = 8;
  h.ChrCount = 0;
  EXPECT_EQ(Header(0x10, 0x00, 8, 0), h.EncodeHeader());
  EXPECT_FALSE(h.SameHeader(Header(0x10, 0x00, 16, 16)));
}

TEST(NesHeader, ReadHeaderFromFiles) {
  struct Case {
    const char* why;
    // Content is left empty when the case makes a directory or no file at all.
    std::string content;  // empty with `is_dir` or `missing`
    bool is_dir = false;
    bool missing = false;
    bool ines = false;
    int prg = 0;
    int chr = 0;
    int mirroring = 0;
  };
  // The 16 bytes of a header with byte 6 = 0x01, which decodes to mirroring 1, with 2 PRG banks
  // and 1 CHR bank.
  const std::string full(reinterpret_cast<const char*>(Header(0x01, 0x00, 2, 1).data()), 16);
  const Case cases[] = {
      {"whole header", full + "data", false, false, true, 2, 1, 1},
      {"shorter than a header, signature and all: no image", full.substr(0, 15)},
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
    // ReadHeader must reset Tags on every path, including when the file cannot be read at all.
    h.Tags = "1111111111";
    ReadHeader(h, path.string());
    EXPECT_EQ(c.ines, h.IsINes());
    EXPECT_EQ("0000000000", h.Tags);
    if (c.ines) {
      EXPECT_EQ(c.prg, h.PrgCount);
      EXPECT_EQ(c.chr, h.ChrCount);
      EXPECT_EQ(c.mirroring, h.Mirroring);
    }
    // A read shorter than 16 bytes, or no read at all, leaves the blank that ReadHeader prepared.
    // Only the signature's first byte is checked.
    if (c.content.size() < 16 && !c.ines) {
      EXPECT_EQ(' ', h.Magic[0]);  // nothing read, or too little: the prepared blank
    }
  }
}

// NES 2.0 against iNES 1.0 and dirty headers: byte 7 bits 2-3 decide how bytes 8-15 are read.
TEST(NesHeader, Nes20AgainstINes10AndDirtyHeaders) {
  // prg_banks is -1 when the PRG size is not a whole number of 16384-byte banks, as with 8192
  // bytes in the exponent form.
  struct Case {
    const char* why;
    HeaderBytes bytes;
    bool nes20;
    int mapper;
    int submapper;
    std::uint64_t prg_bytes;
    std::uint64_t chr_bytes;
    int prg_banks;  // -1: no whole number of banks
    bool dirty;
    bool plausible;
  };
  // The cases trace the NES 2.0 rules. Byte 7 = 0x08 marks NES 2.0, and byte 8 "\x10" gives
  // submapper 1. In "4095", byte 8 = 0x3F supplies mapper bits 8-11 (0xF) and submapper 3. Byte 9
  // = 0x21 adds 1 and 2 as the high parts of the bank counts, giving 256 PRG and 512 CHR banks.
  // With MSB nibble 0xF, the count byte is exponent<<2 | multiplier, so (10<<2)|1 gives 2^10 × 3 =
  // 3072. 'D' = 0x44 has bits 2-3 = 01, so that header stays iNES 1.0 with mapper 0x44.
  const Case cases[] = {
      {"iNES 1.0", Header(0x40, 0x00, 8, 16), false, 4, 0, 8 * 16384, 16 * 8192, 8, false, true},
      {"iNES 1.0 with text in 8-15: mapper stays 8 bits", Header(0x40, 0x00, 8, 16, "DiskDude"),
       false, 4, 0, 8 * 16384, 16 * 8192, 8, true, true},
      {"archaic: text from byte 7 on ('D' = 0x44 is no NES 2.0 mark)",
       Header(0x40, 'D', 8, 16, "iskDude!"), false, 0x44, 0, 8 * 16384, 16 * 8192, 8, true, true},
      {"NES 2.0, mapper 4 submapper 1", Header(0x40, 0x08, 8, 16, "\x10"), true, 4, 1, 8 * 16384,
       16 * 8192, 8, false, true},
      {"NES 2.0 mapper 4095 from byte 8", Header(0xF0, 0xF8, 2, 0, "\x3F"), true, 4095, 3,
       2 * 16384, 0, 2, false, true},
      {"NES 2.0 VS bit adds nothing", Header(0x30, 0x09, 8, 8), true, 3, 0, 8 * 16384, 8 * 8192, 8,
       false, true},
      {"NES 2.0 size MSB nibbles: 256 PRG and 512 CHR banks",
       Header(0x00, 0x08, 0, 0, std::string("\0\x21", 2)), true, 0, 0, 256 * 16384, 512 * 8192, 256,
       false, true},
      {"NES 2.0 300 PRG banks is no usual size",
       Header(0x00, 0x08, 44, 0, std::string("\0\x01", 2)), true, 0, 0, 300 * 16384, 0, 300, false,
       false},
      {"NES 2.0 exponent form: 2^13 x 1 PRG, 2^10 x 3 CHR",
       Header(0x00, 0x08, 13 << 2, (10 << 2) | 1, std::string("\0\xFF", 2)), true, 0, 0, 8192, 3072,
       -1, false, true},
      {"NES 2.0 exponent form, largest: held at 2^62",
       Header(0x00, 0x08, 0xFF, 0, std::string("\0\x0F", 2)), true, 0, 0, std::uint64_t{1} << 62, 0,
       -1, false, true},
      {"NES 2.0 with 3 PRG banks", Header(0x00, 0x08, 3, 0), true, 0, 0, 3 * 16384, 0, 3, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TNesHdr h = test::Decoded(c.bytes);
    EXPECT_EQ(c.nes20, h.IsNes20());
    EXPECT_EQ(c.mapper, h.MapperNumber());
    EXPECT_EQ(c.submapper, h.Nes20().Submapper);
    EXPECT_EQ(c.prg_bytes, h.PrgRomBytes());
    EXPECT_EQ(c.chr_bytes, h.ChrRomBytes());
    EXPECT_EQ(c.prg_banks, h.PrgBanks());
    EXPECT_EQ(c.dirty, h.Dirty());
    EXPECT_EQ(c.plausible, h.PlausibleSizes());
    EXPECT_EQ(c.bytes, h.EncodeHeader());
  }
}

// The test expects these field values from the given bytes 8-15 under the NES 2.0 mark in byte 7.
TEST(NesHeader, Nes20RamTimingConsoleAndDevices) {
  // PRG-RAM 8 KB, PRG-NVRAM 32 KB, CHR-RAM 8 KB, no CHR-NVRAM; Dendy; VS with PPU 2, hardware 1;
  // two misc ROMs; expansion device 42 (bits 6-7 of byte 15 are not part of it).
  const TNesHdr h =
      test::Decoded(Header(0x00, 0x09, 2, 0, std::string("\0\0\x97\x07\x03\x12\x02\xEA", 8)));
  const Nes20Fields f = h.Nes20();
  EXPECT_EQ(8192u, f.PrgRam);
  EXPECT_EQ(32768u, f.PrgNvram);
  EXPECT_EQ(8192u, f.ChrRam);
  EXPECT_EQ(0u, f.ChrNvram);
  EXPECT_EQ(3, f.Timing);
  EXPECT_EQ(1, f.ConsoleType);
  EXPECT_EQ(0x12, f.ConsoleDetail);
  EXPECT_EQ(2, f.MiscRoms);
  EXPECT_EQ(42, f.ExpansionDevice);
  // An iNES 1.0 header has none of these, whatever bytes 8-15 hold.
  const Nes20Fields none = test::Decoded(Header(0x00, 0x01, 2, 0, "\x97\x07\x03\x12")).Nes20();
  EXPECT_EQ(0u, none.PrgRam);
  EXPECT_EQ(0, none.ConsoleType);
  EXPECT_EQ(0, none.Timing);
}

TEST(NesHeader, PlausibleCounts) {
  struct Case {
    int count;
    bool prg;
    bool chr;
  };
  // Counts 0, 64 and 128 pass as both PRG and CHR; 40 and 96 pass only as PRG. Counts 3, 48, 129
  // and 255 pass as neither.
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
