#include "database/dat_import.hpp"

#include <gtest/gtest.h>

#include <cstdio>

#include "database/header_recovery.hpp"
#include "database/nes_database.hpp"

namespace kelvap {
namespace {

std::string Hex(std::uint32_t crc) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", crc);
  return text;
}

std::string Rom(const std::string& name, std::uint64_t size, std::uint32_t crc) {
  return "game (\n\tname \"" + name.substr(0, name.rfind('.')) + "\"\n\trom ( name \"" + name +
         "\" size " + std::to_string(size) + " crc " + Hex(crc) + " )\n)\n";
}

// A headered and a headerless entry of one dump whose header is `h`.
std::string Pair(const std::string& name, const HeaderBytes& h, std::uint32_t data_crc,
                 std::uint64_t size) {
  return Rom(name + ".nes", size + 16, HeaderedCrc(h, data_crc, size)) +
         Rom(name + ".unh", size, data_crc);
}

const HeaderBytes kAlphaHeader = {'N', 'E', 'S',  0x1A, 8, 0, 0x12, 0x08,
                                  0,   0,   0x70, 0x07, 0, 0, 0,    1};

constexpr const char* kCartridges = R"xml(<database>
  <game><cartridge system="Famicom" crc="0000BE7A">
    <board mapper="3"><prg size="32k"/><chr size="32k"/><pad h="1" v="0"/></board>
  </cartridge></game>
</database>
)xml";

TEST(BuildDatabase, RecordsFromEachSource) {
  const std::string dat =
      Pair("Alpha (USA)", kAlphaHeader, 0xA1FA0000u, 131072) +
      Rom("Beta (Japan) (Unl).unh", 65536, 0x0000BE7Au) +             // header from cartridges
      Rom("Gamma (World).nes", 40976, 0x11111111u) +                  // checksums that
      Rom("Gamma (World).unh", 40960, 0x22222222u) +                  //   do not belong together
      Rom("Delta (Europe).nes", 24592, 0x33333333u) +                 // no headerless checksum
      Rom("Odd (Germany).unh", 24577, 0x44444444u) +                  // no header's size
      Rom("Epsilon (USA, Europe) (Pirate).unh", 24576, 0x0000AAAAu);  // no header anywhere
  const ImportResult r = BuildDatabase({{"nes.dat", dat}, {"carts.xml", kCartridges}});
  ASSERT_EQ(r.error, "");
  // Records of no known header carry a marked checksum and no header fields, and lie in a block
  // of their own in the order of field 1.
  EXPECT_EQ(r.text,
            "0000be7a;;Beta (Japan) (Unl);49;0;2;4;JX\r\n"
            "?0000aaaa;;Epsilon (USA, Europe) (Pirate);;;;;UEZ;24576\r\n"
            "?22222222;;Gamma (World);;;;;JUE;40960\r\n"
            "?44444444;;Odd (Germany);;;;;Ge;24577\r\n"
            "a1fa0000;a1fa0000;Alpha (USA);18;8;8;0;U;4e45531a080012080000700700000001\r\n");
  const ImportStats& s = r.stats;
  EXPECT_EQ(s.games, 6);  // the two entries of a dump are one game
  EXPECT_EQ(s.images, 6);
  EXPECT_EQ(s.cartridges, 1);
  EXPECT_EQ(s.records, 5);
  EXPECT_EQ(s.recovered, 1);
  EXPECT_EQ(s.from_cartridges, 1);
  EXPECT_EQ(s.no_header, 3);
  EXPECT_EQ(s.no_data_crc, 1);
  EXPECT_EQ(s.impossible_size, 0);

  const Database db = ParseDatabase(r.text);
  EXPECT_EQ(db.problems.SkippedLines, 0);
  ASSERT_EQ(db.DbCount(), 5);
  const int odd = FindByImageCrc(db, "44444444");
  ASSERT_GT(odd, 0);
  EXPECT_FALSE(db.Record(odd).HeaderKnown);
  EXPECT_EQ(db.Record(odd).Name, "Odd (Germany)");
  EXPECT_TRUE(db.Record(FindByImageCrc(db, "a1fa0000")).HeaderKnown);
  // Data sizes: field 9 of a record of no known header, the header's banks of another.
  EXPECT_EQ(db.Record(odd).DataSize, 24577u);
  EXPECT_EQ(db.Record(FindByImageCrc(db, "a1fa0000")).DataSize, 131072u);
}

TEST(BuildDatabase, DuplicatesAndConflicts) {
  const std::string dat = Pair("Alpha (USA)", kAlphaHeader, 0xA1FA0000u, 131072) +
                          Pair("Alpha (USA) (Alt)", kAlphaHeader, 0xA1FA0000u, 131072) +
                          Rom("Semi;Colon (Japan).unh", 65536, 0x0000BE7Au);
  const ImportResult r =
      BuildDatabase({{"a.dat", dat}, {"b.dat", dat}, {"carts.xml", kCartridges}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.stats.duplicates, 5);  // the second DAT again
  EXPECT_EQ(r.stats.conflicts, 1);
  ASSERT_EQ(r.stats.conflict_notes.size(), 1u);
  EXPECT_EQ(r.stats.conflict_notes[0],
            "\"Alpha (USA) (Alt)\" left out: checksum a1fa0000 is already \"Alpha (USA)\"");
  EXPECT_EQ(r.stats.records, 2);
  EXPECT_EQ(r.stats.names_changed, 1);
  EXPECT_NE(r.text.find(";Semi_Colon (Japan);"), std::string::npos);
}

// A ".nes" entry of whole 8 KB units is headerless data, as in DATs without headers.
TEST(BuildDatabase, HeaderlessDat) {
  const ImportResult r = BuildDatabase(
      {{"h.dat", Rom("Beta (Japan).nes", 65536, 0x0000BE7Au)}, {"c.xml", kCartridges}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.text, "0000be7a;;Beta (Japan);49;0;2;4;J\r\n");
}

// An image of a size no bank counts state is a record of no known header, made without any
// search: the header search over one 15-digit size took 80 seconds, over three of them hours.
// Only a headered entry shorter than a header is no image at all.
TEST(BuildDatabase, SizesNoHeaderStatesGiveRecordsWithoutSearch) {
  constexpr std::uint64_t kHuge = 999999999991808;  // whole 8 KB units
  constexpr std::uint64_t kBeyondCounts = 3839 * 16384 + 3839 * 8192 + 8192;
  struct Case {
    const char* why;
    std::string dat;
    int no_header;
    int no_data_crc;
    int refused;
  };
  const Case cases[] = {
      {"15-digit headerless entry", Rom("Huge (USA).unh", kHuge, 1), 1, 0, 0},
      {"15-digit headered entry", Rom("Huge (USA).nes", kHuge + 16, 2), 0, 1, 0},
      {"three 15-digit dumps with both checksums",
       Pair("Huge (USA)", kAlphaHeader, 1, kHuge) + Pair("Huge (Japan)", kAlphaHeader, 2, kHuge) +
           Pair("Huge (Europe)", kAlphaHeader, 3, kHuge - 8192),
       3, 0, 0},
      {"one 8 KB unit beyond the largest counts", Pair("Big (USA)", kAlphaHeader, 4, kBeyondCounts),
       1, 0, 0},
      {"4 KB of PRG, as a NES 2.0 header can state", Pair("Small (USA)", kAlphaHeader, 5, 4096), 1,
       0, 0},
      {"no whole 8 KB units", Rom("Odd (USA).unh", 24577, 5), 1, 0, 0},
      {"headered, its data no whole 8 KB units", Rom("Odd (USA).nes", 24600, 6), 0, 1, 0},
      {"shorter than a header", Rom("Tiny (USA).nes", 5, 7), 0, 0, 1},
  };
  const std::string alpha = Pair("Alpha (USA)", kAlphaHeader, 0xA1FA0000u, 131072);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ImportResult r = BuildDatabase({{"x.dat", alpha + c.dat}});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.stats.no_header, c.no_header);
    EXPECT_EQ(r.stats.no_data_crc, c.no_data_crc);
    EXPECT_EQ(r.stats.impossible_size, c.refused);
    EXPECT_EQ(r.stats.records, 1 + c.no_header);
  }
}

// An XML DAT may state a rom's header. It is taken as it stands, before recovery and the
// cartridge database, and a headered entry alone then gives the data's checksum too.
constexpr const char* kStatedXml = R"xml(<?xml version="1.0"?>
<datafile>
  <game name="Alpha (USA)">
    <rom name="Alpha (USA).nes" size="131088" crc="%ALPHA_NES%"
         header="4E 45 53 1A 08 00 11 00 00 00 00 00 00 00 00 00"/>
    <rom name="Alpha (USA).unh" size="131072" crc="A1FA0000"/>
  </game>
  <game name="Beta (Japan)">
    <rom name="Beta (Japan).unh" size="65536" crc="0000BE7A" header="4e45531a020410000000000000000000"/>
  </game>
  <game name="Gamma (Europe)">
    <rom name="Gamma (Europe).nes" size="24592" crc="%GAMMA_NES%"
         header="4E 45 53 1A 01 01 01 00 00 00 00 00 00 00 00 00"/>
  </game>
</datafile>
)xml";

std::string WithCrcs(std::string xml, const HeaderBytes& alpha, const HeaderBytes& gamma) {
  xml.replace(xml.find("%ALPHA_NES%"), 11, Hex(HeaderedCrc(alpha, 0xA1FA0000u, 131072)));
  xml.replace(xml.find("%GAMMA_NES%"), 11, Hex(HeaderedCrc(gamma, 0x600DDA7Au, 24576)));
  return xml;
}

TEST(BuildDatabase, HeaderStatedByTheDatWins) {
  const HeaderBytes alpha = {'N', 'E', 'S', 0x1A, 8, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const HeaderBytes gamma = {'N', 'E', 'S', 0x1A, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const ImportResult r =
      BuildDatabase({{"nes.xml", WithCrcs(kStatedXml, alpha, gamma)}, {"carts.xml", kCartridges}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.text,
            "0000be7a;;Beta (Japan);16;0;2;4;J;4e45531a020410000000000000000000\r\n"
            "600dda7a;;Gamma (Europe);1;0;1;1;E;4e45531a010101000000000000000000\r\n"
            "a1fa0000;a1fa0000;Alpha (USA);17;0;8;0;U;4e45531a080011000000000000000000\r\n");
  EXPECT_EQ(r.stats.stated, 3);
  EXPECT_EQ(r.stats.recovered + r.stats.from_cartridges + r.stats.no_header, 0);
  EXPECT_EQ(r.stats.no_data_crc, 0);
}

// A stated header that does not give the checksum of the headered entry beside it is a fault
// of the DAT, as is one that is no iNES header.
TEST(BuildDatabase, StatedHeaderFaults) {
  const HeaderBytes alpha = {'N', 'E', 'S', 0x1A, 8, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  HeaderBytes other = alpha;
  other[6] = 0x10;
  const std::string wrong = WithCrcs(kStatedXml, other, other);
  std::string malformed = WithCrcs(kStatedXml, alpha, alpha);
  malformed.replace(malformed.find("4e45531a02"), 2, "00");
  struct Case {
    const char* why;
    std::string xml;
    const char* error;
  };
  const Case cases[] = {
      {"header and crc disagree", wrong,
       "nes.xml:4: \"Alpha (USA)\": the header stated does not give the crc of its .nes entry"},
      {"no iNES signature", malformed,
       "nes.xml:9: rom \"Beta (Japan).unh\": header \"0045531a020410000000000000000000\" is not "
       "the 16 bytes of an iNES header in hex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(BuildDatabase({{"nes.xml", c.xml}}).error, c.error);
  }
}

// Control characters in names become "_" like ";": a line end split a record in two, and 0x1A
// ended the file for the loader, so every later record vanished. Each record written loads.
TEST(BuildDatabase, ControlCharactersInNamesBecomeUnderscores) {
  const std::string text_dat = Pair("Sub\x1a (USA)", kAlphaHeader, 0x11110000u, 131072) +
                               Pair("Tab\tand\x7f (USA)", kAlphaHeader, 0x22220000u, 131072) +
                               Pair("Semi;Colon\r (USA)", kAlphaHeader, 0x33330000u, 131072);
  const std::string xml_dat =
      "<datafile><game name=\"x\"><rom name=\"Line&#10;Break (USA).unh\" size=\"65536\" "
      "crc=\"0000BE7A\"/></game></datafile>\n";
  const ImportResult r =
      BuildDatabase({{"a.dat", text_dat}, {"b.xml", xml_dat}, {"carts.xml", kCartridges}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.stats.records, 4);
  EXPECT_EQ(r.stats.control_names, 4);
  EXPECT_EQ(r.stats.names_changed, 1);
  const Database db = ParseDatabase(r.text);
  ASSERT_EQ(db.DbCount(), 4);
  EXPECT_EQ(db.problems.SkippedLines, 0);
  EXPECT_EQ(db.Record(1).Name, "Line_Break (USA)");
  EXPECT_EQ(db.Record(2).Name, "Sub_ (USA)");
  EXPECT_EQ(db.Record(3).Name, "Tab_and_ (USA)");
  EXPECT_EQ(db.Record(4).Name, "Semi_Colon_ (USA)");
}

TEST(BuildDatabase, ErrorsNameTheFileAndLine) {
  struct Case {
    const char* why;
    std::vector<ImportSource> sources;
    const char* error;
  };
  const Case cases[] = {
      {"header size disagrees",
       {{"x.dat", Rom("A (USA).unh", 24576, 1) + Rom("A (USA).nes", 32784, 2)}},
       "x.dat:7: \"A (USA).nes\" is 32784 bytes, but its data without the header is 24576 "
       "bytes: a headered image is 16 bytes longer"},
      {"listed twice, differently",
       {{"x.dat", Rom("A (USA).unh", 24576, 1) + Rom("A (USA).unh", 24576, 2)}},
       "x.dat:7: \"A (USA).unh\" is listed again with another size or crc (first at x.dat:3)"},
      {"no NES entries",
       {{"y.dat", Rom("A (USA).sfc", 524288, 1)}},
       "y.dat: no NES images in it (no \".nes\" or \".unh\" entries)"},
      {"parse error",
       {{"ok.dat", Rom("A (USA).unh", 24576, 1)}, {"bad.dat", "game (\n"}},
       "bad.dat:1: the block opened here is not closed (a truncated file?)"},
      {"cartridges alone",
       {{"c.xml", kCartridges}},
       "no DAT given: a cartridge database alone names no images"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ImportResult r = BuildDatabase(c.sources);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.text, "");
  }
}

}  // namespace
}  // namespace kelvap
