/*
 * Checks the catalogue readers on small inline texts. A parenthesised DAT, an XML DAT and a
 * cartridge database each go through ParseCatalogue, which picks its reader from the content.
 * Tables of cases then show three things: each bad input yields one cause, the line of the fault
 * and no games; nesting stops past 32 blocks; and entities are never expanded.
 */
#include "database/dat_parse.hpp"

#include <gtest/gtest.h>

namespace kelvap {
namespace {

// The clrmamepro block is read through and dropped. The extra keys region, md5 and sha1 are kept
// as values but never used. The two games share a name and still come out as two entries, and the
// crcs mix letter case to show that either case is read.
constexpr const char* kDatText = R"dat(clrmamepro (
	name "Nintendo - Nintendo Entertainment System"
	version "2026.08.01"
)

game (
	name "Alpha (USA)"
	region "USA"
	rom ( name "Alpha (USA).nes" size 24592 crc 0A1B2C3D md5 00 sha1 00 )
)
game (
	name "Alpha (USA)"
	rom ( name "Alpha (USA).unh" size 24576 crc deadBEEF )
)
)dat";

TEST(ParseCatalogue, DatTextGamesAndRoms) {
  const Catalogue c = ParseCatalogue(kDatText);
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.kind, CatalogueKind::kDatText);
  ASSERT_EQ(c.games.size(), 2u);
  EXPECT_EQ(c.games[0].name, "Alpha (USA)");
  ASSERT_EQ(c.games[0].roms.size(), 1u);
  EXPECT_EQ(c.games[0].roms[0].name, "Alpha (USA).nes");
  EXPECT_EQ(c.games[0].roms[0].size, 24592u);
  EXPECT_EQ(c.games[0].roms[0].crc, 0x0A1B2C3Du);
  EXPECT_EQ(c.games[0].roms[0].line, 9);
  EXPECT_EQ(c.games[1].roms[0].crc, 0xDEADBEEFu);
}

TEST(ParseCatalogue, DatXmlGamesAndRoms) {
  // This document type has no internal subset, so it is accepted, and &amp; is a predefined entity
  // that pugixml turns into a plain ampersand.
  const Catalogue c = ParseCatalogue(R"xml(<?xml version="1.0"?>
<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "http://www.logiqx.com/Dats/datafile.dtd">
<datafile>
  <header><name>Nintendo - Nintendo Entertainment System</name></header>
  <game name="Beta &amp; Gamma (Japan)">
    <description>Beta &amp; Gamma (Japan)</description>
    <rom name="Beta &amp; Gamma (Japan).nes" size="40976" crc="12ab34cd"/>
  </game>
</datafile>
)xml");
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.kind, CatalogueKind::kDatXml);
  ASSERT_EQ(c.games.size(), 1u);
  EXPECT_EQ(c.games[0].name, "Beta & Gamma (Japan)");
  ASSERT_EQ(c.games[0].roms.size(), 1u);
  EXPECT_EQ(c.games[0].roms[0].name, "Beta & Gamma (Japan).nes");
  EXPECT_EQ(c.games[0].roms[0].size, 40976u);
  EXPECT_EQ(c.games[0].roms[0].crc, 0x12AB34CDu);
  EXPECT_EQ(c.games[0].roms[0].line, 7);
}

TEST(ParseCatalogue, CartridgeDatabase) {
  const Catalogue c = ParseCatalogue(R"xml(<?xml version="1.0" encoding="UTF-8"?>
<database version="1.0">
    <game>
        <cartridge system="VS-Unisystem" dump="ok" crc="001388B3">
            <board type="NES-TLROM" mapper="4">
                <prg size="256k" />
                <chr size="128k" />
                <wram size="8k" battery="1" />
                <pad h="1" v="0" />
            </board>
        </cartridge>
    </game>
</database>
)xml");
  ASSERT_EQ(c.error, "");
  EXPECT_EQ(c.kind, CatalogueKind::kCartridgeXml);
  ASSERT_EQ(c.cartridges.size(), 1u);
  const Cartridge& cart = c.cartridges[0];
  EXPECT_EQ(cart.crc, 0x001388B3u);
  EXPECT_EQ(cart.mapper, 4);
  // The prg and chr sizes are read as the leading digits of "256k" and "128k", so the unit letter
  // does not appear in the result.
  EXPECT_EQ(cart.prg_kb, 256);
  EXPECT_EQ(cart.chr_kb, 128);
  EXPECT_TRUE(cart.battery);
  // The pad pattern h="1" v="0" is the only one that sets vertical, and the wram element's
  // battery="1" alone sets battery.
  EXPECT_TRUE(cart.vertical);
  // The system attribute is kept exactly as written, with its letter case, not matched against a
  // fixed list.
  EXPECT_EQ(cart.system, "VS-Unisystem");
}

// Every bad input gives one error with the line of the fault and no entries.
TEST(ParseCatalogue, ErrorsNameTheLine) {
  struct Case {
    const char* why;
    const char* text;
    int line;
    const char* cause;
  };
  // Each case states the line the reader must report. A truncated block is reported where it
  // opened, and a text that is no DAT fails on its first word, so no later line is reached.
  const Case cases[] = {
      {"truncated text DAT",
       "game (\n\tname \"A\"\n\trom ( name \"A.nes\" size 16 crc 00000000 )\n", 1,
       "the block opened here is not closed (a truncated file?)"},
      {"quote not closed", "game (\n\tname \"A\n)\n", 2, "quoted text is not closed on its line"},
      {"crc not hex", "game (\n\trom ( name \"A.nes\" size 16 crc 0000000G )\n)\n", 2,
       "rom \"A.nes\": crc \"0000000G\" is not 8 hexadecimal digits"},
      {"short crc", "game (\n\trom ( name \"A.nes\" size 16 crc 1234 )\n)\n", 2,
       "rom \"A.nes\": crc \"1234\" is not 8 hexadecimal digits"},
      {"size not a number", "game (\n\trom ( name \"A.nes\" size 1e4 crc 00000000 )\n)\n", 2,
       "rom \"A.nes\": size \"1e4\" is not a decimal number"},
      {"key without value", "game (\n\tname )\n", 2, "key \"name\" has no value"},
      {"not a DAT at all", "0a1b2c3d;1c2d3e4f;Example (U);1;0;2;1;U\n", 1,
       "expected a block such as game ( ... ), found \"0a1b2c3d;1c2d3e4f;Example\""},
      {"truncated XML", "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"A\">\n", 3,
       "XML: Start-end tags mismatch"},
      {"XML crc not hex",
       "<datafile>\n<game name=\"A\">\n<rom name=\"A.nes\" size=\"16\" crc=\"xyz\"/>\n</game>\n"
       "</datafile>\n",
       3, "rom \"A.nes\": crc \"xyz\" is not 8 hexadecimal digits"},
      {"entity declared in the file",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY x \"yyy\">\n]>\n"
       "<datafile><game name=\"&x;\"/></datafile>\n",
       2, "document type with its own declarations (entities) is not accepted"},
      {"external entity",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
       "<datafile><game name=\"&x;\"/></datafile>\n",
       2, "document type with its own declarations (entities) is not accepted"},
      {"other XML", "<?xml version=\"1.0\"?>\n\n<html/>\n", 3,
       "root element <html> is neither a DAT <datafile> nor a cartridge <database>"},
  };
  // Besides the line and cause, each failing case must leave games empty: the readers clear what
  // they had collected before the error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Catalogue parsed = ParseCatalogue(c.text);
    EXPECT_EQ(parsed.error_line, c.line);
    EXPECT_EQ(parsed.error, c.cause);
    EXPECT_TRUE(parsed.games.empty());
  }
}

// Blocks are read by recursion: nesting past the limit is an error at the line of the block that
// goes too deep, where 30,000 levels once overflowed the stack.
TEST(ParseCatalogue, NestingHasALimit) {
  struct Case {
    const char* why;
    int depth;  // blocks, the game included
    int error_line;
  };
  const Case cases[] = {
      {"as deep as allowed", 32, 0},
      {"one level more", 33, 33},
      {"30,000 levels, never closed", 30000, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string text = "game ( name \"G\"\n";
    for (int i = 1; i < c.depth; ++i) {
      text += "a (\n";
    }
    // All the closing parentheses go on one final line, so in the failing cases the error line
    // comes from the opening, not from the closings.
    text += std::string(static_cast<std::size_t>(c.depth), ')') + "\n";
    const Catalogue parsed = ParseCatalogue(text);
    EXPECT_EQ(parsed.error_line, c.error_line);
    if (c.error_line == 0) {
      ASSERT_EQ(parsed.games.size(), 1u);
      EXPECT_EQ(parsed.games[0].name, "G");
    } else {
      EXPECT_EQ(parsed.error, "blocks nested more than 32 deep (a damaged file?)");
    }
  }
}

// An entity used without a declaration is left as text, never fetched or expanded.
TEST(ParseCatalogue, UndeclaredEntityStaysText) {
  // With no declaration in the file, pugixml leaves "&xxe;" as literal text in both attributes
  // instead of failing or fetching anything.
  const Catalogue c = ParseCatalogue(
      "<datafile><game name=\"&xxe;\"><rom name=\"&xxe;.nes\" size=\"16\" crc=\"00000000\"/>"
      "</game></datafile>");
  ASSERT_EQ(c.error, "");
  ASSERT_EQ(c.games.size(), 1u);
  EXPECT_EQ(c.games[0].roms[0].name, "&xxe;.nes");
}

}  // namespace
}  // namespace kelvap
