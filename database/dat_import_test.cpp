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
      Rom("Odd (Germany).unh", 24577, 0x44444444u) +                  // no image's size
      Rom("Epsilon (USA, Europe) (Pirate).unh", 24576, 0x0000AAAAu);  // no header anywhere
  const ImportResult r = BuildDatabase({{"nes.dat", dat}, {"carts.xml", kCartridges}});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.text,
            "0000be7a;;Beta (Japan) (Unl);49;0;2;4;JX\r\n"
            "a1fa0000;a1fa0000;Alpha (USA);18;8;8;0;U;4e45531a080012080000700700000001\r\n");
  const ImportStats& s = r.stats;
  EXPECT_EQ(s.games, 6);   // the two entries of a dump are one game
  EXPECT_EQ(s.images, 5);  // the odd size is refused as an entry
  EXPECT_EQ(s.cartridges, 1);
  EXPECT_EQ(s.records, 2);
  EXPECT_EQ(s.recovered, 1);
  EXPECT_EQ(s.from_cartridges, 1);
  EXPECT_EQ(s.unknown, 2);
  EXPECT_EQ(s.no_data_crc, 1);
  EXPECT_EQ(s.impossible_size, 1);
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

// An entry of a size no header states is left out and counted before any work: the header
// search over one 15-digit size took 80 seconds, over three of them hours.
TEST(BuildDatabase, ImpossibleSizesAreLeftOutUpFront) {
  constexpr std::uint64_t kHuge = 999999999991808;  // whole 8 KB units
  constexpr std::uint64_t kBeyondCounts = 3839 * 16384 + 3839 * 8192 + 8192;
  struct Case {
    const char* why;
    std::string dat;
    int refused;
  };
  const Case cases[] = {
      {"15-digit headerless entry", Rom("Huge (USA).unh", kHuge, 1), 1},
      {"15-digit headered entry", Rom("Huge (USA).nes", kHuge + 16, 2), 1},
      {"three 15-digit dumps with both checksums",
       Pair("Huge (USA)", kAlphaHeader, 1, kHuge) + Pair("Huge (Japan)", kAlphaHeader, 2, kHuge) +
           Pair("Huge (Europe)", kAlphaHeader, 3, kHuge - 8192),
       6},
      {"one 8 KB unit beyond the largest counts", Pair("Big (USA)", kAlphaHeader, 4, kBeyondCounts),
       2},
      {"no whole 8 KB units", Rom("Odd (USA).unh", 24577, 5), 1},
      {"headered, its data no whole 8 KB units", Rom("Odd (USA).nes", 24600, 6), 1},
      {"shorter than a header", Rom("Tiny (USA).nes", 5, 7), 1},
  };
  const std::string alpha = Pair("Alpha (USA)", kAlphaHeader, 0xA1FA0000u, 131072);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ImportResult r = BuildDatabase({{"x.dat", alpha + c.dat}});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.stats.impossible_size, c.refused);
    EXPECT_EQ(r.stats.images, 1);
    EXPECT_EQ(r.stats.records, 1);
    EXPECT_EQ(r.stats.unknown + r.stats.no_data_crc, 0);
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
