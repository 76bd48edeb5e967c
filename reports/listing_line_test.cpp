/*
 * Checks FormatListingLine and RegionColumn against whole expected lines, character for character.
 * Header() decodes header bytes through the test helpers and then sets the tag digits. Nes20()
 * adds the NES 2.0 format bits and bytes 8 and 9 on top of that. The tables of cases run each row
 * under SCOPED_TRACE, so a failing row is named. Line lengths are checked as well as contents,
 * since every column's place depends on the widths of the columns before it.
 */
#include "reports/listing_line.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/header_bytes.hpp"

namespace kelvap {
namespace {

// The tags are set after decoding, so the region column follows `tags` whatever the header bytes
// hold.
TNesHdr Header(int prg, int chr, std::uint8_t flags6, std::uint8_t flags7, const char* tags) {
  TNesHdr hdr = test::Decoded(test::HeaderOf(prg, chr, flags6, flags7));
  hdr.Tags = tags;
  return hdr;
}

TEST(FormatListingLine, ExamplesLineForLine) {
  // Mapper 4, vertical mirroring, trainer; 8 PRG and 16 CHR banks; USA.
  const TNesHdr quest = Header(8, 16, 0x45, 0, "0100000000");
  // Full line: 2 mark + 40 name + 4 mapper + 5 flags + 7 PRG + 7 CHR + 5 region + 8 extra = 78
  // characters. Flags 0x45 give mapper 4 from the high nibble and the V and T marks from bits 0
  // and 2. Both 8 × 16 kB and 16 × 8 kB are 128kB.
  const ListingText with_db =
      FormatListingLine("Example Quest (U).nes", quest, Columns::kHeaderAndRegion, "0a1b2c3d",
                        Status::kFound, 40, SizeUnit::kKilobytes);
  EXPECT_EQ("* Example Quest (U).nes                      4 V.T.  128kB  128kB  U  0a1b2c3d",
            with_db.line);
  EXPECT_EQ(78u, with_db.line.size());
  EXPECT_EQ("", with_db.continuation);
  // With no status there is no mark. In banks the PRG column is one place wider: 8x16kB is
  // right-aligned in eight places after the flags, while 16x8kB takes seven.
  EXPECT_EQ("Example Quest (U).nes                                     4 V.T.  8x16kB 16x8kB",
            FormatListingLine("Example Quest (U).nes", quest, Columns::kHeader, "", Status::kNone,
                              55, SizeUnit::kBanks)
                .line);

  // Mapper 1, battery, 16 PRG banks, no CHR; Japan, Europe, unlicensed.
  const TNesHdr title = Header(16, 0, 0x12, 0, "1010000001");
  // Flags 0x12 give mapper 1, with bit 1 (battery) shown as B, and no CHR shows as dashes. The
  // name's rightmost blank at or before place 40 is the one after Many, at place 36, because the
  // next blank is at place 42. So the line keeps 35 characters and the rest moves to the
  // continuation behind five blanks.
  const ListingText broken = FormatListingLine(
      "A Very Long Example Title With Many Words In It (J) [!]", title, Columns::kHeaderAndRegion,
      "0a1b2c3d", Status::kBadName, 40, SizeUnit::kKilobytes);
  EXPECT_EQ("n A Very Long Example Title With Many        1 HB..  256kB  ----- J E@0a1b2c3d",
            broken.line);
  EXPECT_EQ("     Words In It (J) [!]", broken.continuation);
}

// Every expected column here is five characters, whatever digits it is given.
TEST(RegionColumn, FromTagDigits) {
  struct Case {
    const char* tags;
    const char* column;
  };
  const Case cases[] = {
      {"1100000000", " JU  "}, {"0010000001", "   E@"}, {"0200000001", " Can "},
      {"0100010000", " TR  "}, {"0000000001", " ???@"}, {"0000000000", " ??? "},
      {"1110000000", " JUE "}, {"0030000000", " Ger "}, {"0070000000", " Aus "},
      {"0001000000", " Asi "}, {"1000100000", " VS  "}, {"0000200000", " P10 "},
      {"0000300000", " PD  "}, {"0000000300", " GH  "}, {"0000000010", " ??? "},
      {"", " ??? "},  // a short tag text reads as zeros
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    EXPECT_EQ(c.column, RegionColumn(c.tags));
  }
}

TEST(FormatListingLine, NameColumnAndBreak) {
  // Width 10, no prefix, no database columns: mapper 0, horizontal, 16 kB PRG, 8 kB CHR.
  const TNesHdr hdr = Header(1, 1, 0, 0, "0000000000");
  // These are the columns that follow a width-10 name for this header: mapper 0 in four places,
  // H... for horizontal mirroring, 16kB for one PRG bank and 8kB for one CHR bank.
  const std::string tail = "   0 H...   16kB    8kB";
  struct Case {
    const char* why;
    const char* name;
    std::string line;
    std::string continuation;
  };
  // A break goes at the rightmost blank or underscore at or before the width, but never at place
  // 1. The separator is dropped, and the continuation gets five blanks and is never cut. A name
  // with no such place is cut at the width. Widths count columns, not bytes: a character that
  // would cross the width is dropped and a blank takes its place.
  const Case cases[] = {
      {"short name is filled", "abc", "abc       " + tail, ""},
      {"exactly the width is not broken", "abcdefghij", "abcdefghij" + tail, ""},
      {"no blank to break at: cut", "abcdefghijkl", "abcdefghij" + tail, ""},
      {"blank only beyond the width: cut", "abcdefghij klm", "abcdefghij" + tail, ""},
      {"blank at position 1: cut", " bcdefghijkl", " bcdefghij" + tail, ""},
      {"blank at the width", "abcdefghi jkl", "abcdefghi " + tail, "     jkl"},
      {"underscore, continuation never cut", "abc_defghijklmnopq", "abc       " + tail,
       "     defghijklmnopq"},
      {"rightmost separator at or before the width", "ab cd ef ghijk", "ab cd ef  " + tail,
       "     ghijk"},
      {"a name's own ESC splits nothing",
       "ab\x1b"
       "cd efghijk",
       "ab\x1b"
       "cd     " +
           tail,
       "     efghijk"},
      {"accents take a column each", "Caf\xc3\xa9 (E)", "Caf\xc3\xa9 (E)  " + tail, ""},
      {"Japanese takes two columns a character", "\xe3\x83\x9e\xe3\x83\xaa",
       "\xe3\x83\x9e\xe3\x83\xaa      " + tail, ""},
      {"a wide character across the width: a blank in its place", "abcdefghi\xe3\x83\x9e",
       "abcdefghi " + tail, ""},
      {"broken by columns, not bytes",
       "\xe3\x83\x9e\xe3\x83\xaa\xe3\x82\xaa \xe3\x83\x9e\xe3\x83\xaa\xe3\x82\xaa",
       "\xe3\x83\x9e\xe3\x83\xaa\xe3\x82\xaa    " + tail,
       "     \xe3\x83\x9e\xe3\x83\xaa\xe3\x82\xaa"},
      {"an emoji", "\xf0\x9f\x8e\xae Quest", "\xf0\x9f\x8e\xae Quest  " + tail, ""},
      {"bytes outside UTF-8 one column each", "ab\xe9\xff", "ab\xe9\xff      " + tail, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ListingText text = FormatListingLine(c.name, hdr, Columns::kHeader, "", Status::kNone, 10,
                                               SizeUnit::kKilobytes);
    EXPECT_EQ(c.line, text.line);
    EXPECT_EQ(c.continuation, text.continuation);
  }
}

// With name width 1 and the name N, each line holds only the mark (when there is one) and N before
// the header columns. The extra text zz appears only with the region columns.
TEST(FormatListingLine, MarkersSizesAndDatabaseColumns) {
  const TNesHdr plain = Header(1, 1, 0, 0, "0100000000");
  struct Case {
    const char* why;
    TNesHdr hdr;
    Columns columns;
    Status status;
    SizeUnit sizes;
    std::string line;
  };
  constexpr Columns kHeader = Columns::kHeader;
  constexpr Status kNone = Status::kNone;
  constexpr SizeUnit kKb = SizeUnit::kKilobytes;
  constexpr SizeUnit kBanks = SizeUnit::kBanks;
  // 255 × 16 = 4080 kB still fits its place in kB. In banks, 255x16kB and 255x8kB are longer than
  // their columns, so the line grows to 27 characters instead of 25 rather than cutting them.
  const Case cases[] = {
      {"blank mark", plain, kHeader, Status::kBlank, kKb, "  N   0 H...   16kB    8kB"},
      {"unknown", plain, kHeader, Status::kUnknown, kKb, "? N   0 H...   16kB    8kB"},
      {"bad header", plain, kHeader, Status::kBadHeader, kKb, "x N   0 H...   16kB    8kB"},
      {"duplicate", plain, kHeader, Status::kDuplicate, kKb, "d N   0 H...   16kB    8kB"},
      {"bad dump", plain, kHeader, Status::kBadDump, kKb, "b N   0 H...   16kB    8kB"},
      {"no mark", plain, kHeader, kNone, kKb, "N   0 H...   16kB    8kB"},
      {"region and extra", plain, Columns::kHeaderAndRegion, kNone, kKb,
       "N   0 H...   16kB    8kB  U  zz"},
      {"no CHR", Header(2, 0, 0, 0, "0"), kHeader, kNone, kKb, "N   0 H...   32kB  -----"},
      {"no CHR in banks", Header(2, 0, 0, 0, "0"), kHeader, kNone, kBanks,
       "N   0 H...  2x16kB  -----"},
      {"no PRG", Header(0, 1, 0, 0, "0"), kHeader, kNone, kKb, "N   0 H...    0kB    8kB"},
      {"255 PRG banks", Header(255, 255, 0, 0, "0"), kHeader, kNone, kKb,
       "N   0 H... 4080kB 2040kB"},
      {"255 banks widen the line", Header(255, 255, 0, 0, "0"), kHeader, kNone, kBanks,
       "N   0 H... 255x16kB 255x8kB"},
      {"all flags, mapper 255", Header(1, 1, 0xFF, 0xF0, "0"), kHeader, kNone, kKb,
       "N 255 VBT4   16kB    8kB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // In the all-flags case, flags 0xFF and 0xF0 give mapper 0xFF = 255 from the two high nibbles
    // and all four marks, VBT4.
    EXPECT_EQ(c.line, FormatListingLine("N", c.hdr, c.columns, "zz", c.status, 1, c.sizes).line);
  }
}

// A NES 2.0 header: byte 7 gets the format bits, bytes 8 and 9 as given.
TNesHdr Nes20(int prg, int chr, std::uint8_t flags6, std::uint8_t flags7, std::uint8_t byte8,
              std::uint8_t byte9) {
  // Bits 2 and 3 of flags 7 set to binary 10 (0x08) mark the NES 2.0 form, which lets bytes 8 and
  // 9 extend the mapper number and the bank counts.
  TNesHdr hdr = Header(prg, chr, flags6, static_cast<std::uint8_t>(flags7 | 0x08), "0100000000");
  hdr.Reserved[0] = byte8;
  hdr.Reserved[1] = byte9;
  return hdr;
}

TEST(FormatListingLine, Nes20MappersAndSizesKeepTheColumns) {
  // Every case sets bit 0 of flags 6, so V follows the mapper. Eight PRG and sixteen CHR banks
  // give 128kB each.
  const std::string tail = " V...  128kB  128kB  U  0a1b2c3d";
  // This is one character short of the 40-place name column, which a four-digit mapper shortens to
  // 39 by taking its last place.
  const std::string long_name(39, 'n');
  struct Case {
    const char* why;
    TNesHdr hdr;
    std::string name;
    bool blocks;
    std::string line;
    std::string continuation;
  };
  // The mapper joins the low nibble of byte 8 with the high nibbles of flags 7 and flags 6. 0x1,
  // 0x0, 0x4 give 260; 0xF, 0xF, 0xF give 4095; 0x3, 0xE, 0x8 give 1000; 0x3, 0xE, 0x7 give 999.
  // With mapper 1000, the 43-character name breaks at its blank on place 39. With 999, the
  // 40-character name fits whole.
  const Case cases[] = {
      {"mapper 260 from byte 8", Nes20(8, 16, 0x41, 0x00, 0x01, 0), "Game.nes", false,
       "* Game.nes                                 260" + tail},
      {"mapper 4095 takes the name column's last place", Nes20(8, 16, 0xF1, 0xF0, 0x0F, 0),
       long_name + "n", false, "* " + long_name + " 4095" + tail},
      {"mapper 1000 breaks the name one place earlier", Nes20(8, 16, 0x81, 0xE0, 0x03, 0),
       std::string(38, 'a') + " tail", false, "* " + std::string(38, 'a') + "  1000" + tail,
       "     tail"},
      {"the same name with mapper 999 is not broken", Nes20(8, 16, 0x71, 0xE0, 0x03, 0),
       std::string(38, 'a') + " t", false, "* " + std::string(38, 'a') + " t 999" + tail},
      {"sizes from the MSB nibbles: 256 PRG and 272 CHR banks", Nes20(0, 16, 0x01, 0, 0, 0x11),
       "Game.nes", false,
       "* Game.nes                                   0 V... 4096kB 2176kB  U  0a1b2c3d"},
      {"exponent form: 8 kB PRG is half a bank, 3 kB CHR",
       Nes20(13 << 2, (10 << 2) | 1, 0x01, 0, 0, 0xFF), "Game.nes", true,
       "* Game.nes                                   0 V...  1x16kB  1x8kB  U  0a1b2c3d"},
      {"0xEFF banks each: sizes above 9999 kB in MB", Nes20(0xFF, 0xFF, 0x01, 0, 0, 0xEE),
       "Game.nes", false,
       "* Game.nes                                   0 V...   60MB   30MB  U  0a1b2c3d"},
      {"0xEFF banks each, as banks: the size in the banks' width",
       Nes20(0xFF, 0xFF, 0x01, 0, 0, 0xEE), "Game.nes", true,
       "* Game.nes                                   0 V...    60MB   30MB  U  0a1b2c3d"},
      {"exponent form of 2^62 bytes", Nes20(62 << 2, 0, 0x01, 0, 0, 0x0F), "Game.nes", false,
       "* Game.nes                                   0 V... 4096PB  -----  U  0a1b2c3d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Nibbles 0x1 of byte 9 lift the counts to 256 and 272 banks. Nibble 0xF selects exponent
    // form: 13<<2 means 2^13 bytes, half a PRG bank, shown as 1x16kB, and (10<<2)|1 means 3 × 2^10
    // bytes. Nibble 0xE gives 0xEFF = 3839 banks, that is 61424 and 30712 kB, both above 9999 and
    // so shown in MB. 62<<2 means 2^62 bytes, shown as 4096PB.
    const ListingText text =
        FormatListingLine(c.name, c.hdr, Columns::kHeaderAndRegion, "0a1b2c3d", Status::kFound, 40,
                          c.blocks ? SizeUnit::kBanks : SizeUnit::kKilobytes);
    EXPECT_EQ(c.line, text.line);
    EXPECT_EQ(c.continuation, text.continuation);
    // A banks line is one character longer because its PRG column is wider, even when the sizes
    // are shown in MB.
    EXPECT_EQ(c.blocks ? 79u : 78u, text.line.size());
  }
}

}  // namespace
}  // namespace kelvap
