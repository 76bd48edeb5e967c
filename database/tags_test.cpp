/*
 * Checks the tag functions against tables of cases: letter strings traced to their ten digits and
 * region suffix, short tag texts, catalogue names to letters and the region flag, and names to a
 * translation language. Each loop names its row with SCOPED_TRACE, so a failing expectation shows
 * which case broke.
 */
#include "database/tags.hpp"

#include <gtest/gtest.h>

namespace kelvap {
namespace {

TEST(SetTagsFromLetters, DigitsAndRegionSuffix) {
  struct Case {
    const char* letters;
    const char* tags;
    const char* suffix;
  };
  // For "UC" the U rule sets position 2 to 1 and the later C rule overwrites it with 2; no J, U or
  // E digit is then 1, so " ()" is replaced by " (Canada)". For "PD" the P rule sets position 5 to
  // 2 before the PD rule makes it 3.
  const Case cases[] = {
      {"JU", "1100000000", " (JU)"},
      {"JUE", "1110000000", " (JUE)"},
      {"E", "0010000000", " (E)"},
      {"UC", "0200000000", " (Canada)"},    // the later test wins
      {"EGe", "0030000000", " (Germany)"},  // E with a country gives the country
      {"F", "0020000000", " (France)"},
      {"Sp", "0040000000", " (Spain)"},
      {"Sw", "0050000000", " (Sweden)"},
      {"I", "0060000000", " (Italy)"},
      {"Au", "0070000000", " (Australia)"},
      {"As", "0001000000", " (Asia)"},  // no Australia, no Sweden
      {"JV", "1000100000", " (VS)"},    // the system replaces the region letters
      {"UP", "0100200000", " (PC10)"},
      {"PD", "0000300000", " (PD)"},
      {"UT", "0100010000", " (U)"},
      {"T", "0000010000", ""},
      {"Z", "0000001000", ""},
      {"H", "0000000100", ""},
      {"M", "0000000200", ""},
      {"GH", "0000000300", ""},  // and position 5 stays 0
      {"B", "0000000010", ""},
      {"X", "0000000001", ""},
      {"", "0000000000", ""},
      {"J, U", "1100000000", " (JU)"},  // separators are ignored
      {"ju", "0000000000", ""},         // letters are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    TNesHdr hdr;
    // The tags start as all nines, so any position SetTagsFromLetters failed to reset to zero
    // would show.
    hdr.Tags = "9999999999";
    SetTagsFromLetters(hdr, c.letters);
    EXPECT_EQ(c.tags, hdr.Tags);
    EXPECT_EQ(c.suffix, RegionSuffix(hdr));
  }
}

// TagAt reads positions past the end as '0', so "1" adds only J; an empty text leaves " ()", which
// RegionSuffix returns as an empty string.
TEST(RegionSuffix, ShortTagTextReadsAsZero) {
  TNesHdr hdr;
  hdr.Tags = "1";
  EXPECT_EQ(" (J)", RegionSuffix(hdr));
  hdr.Tags.clear();
  EXPECT_EQ("", RegionSuffix(hdr));
}

TEST(TagLettersFromName, RegionAndKindFromTheParentheses) {
  struct Case {
    const char* name;
    const char* letters;
    bool region;
  };
  // Brazil is a region word with no letters, so the flag holds while only X comes from "(Unl)". A
  // repeated or unknown kind part adds nothing, since its letters are already present or empty.
  // "Game (USA" has no closing parenthesis, so no part is found.
  const Case cases[] = {
      {"Super Mario Bros. (World)", "JUE", true},
      {"Pirates! (Germany)", "Ge", true},
      {"Mega Man (USA, Europe)", "UE", true},
      {"Zhen Gui Bao (Taiwan) (Unl)", "AsX", true},
      {"Contra (China) (Pirate)", "AsZ", true},
      {"Game (Brazil) (Unl)", "X", true},  // a region without a tag digit
      {"Game (Japan) (Beta 2) (Proto)", "J", true},
      {"Game (USA) (Hack)", "UH", true},
      {"Game (Japan) [T-En by Someone]", "JT", true},
      {"Game (Japan) (En) (Japan)", "J", true},  // only the first region part counts
      {"Game (Europe) (Unl) (Aftermarket) (Unl)", "EX", true},
      {"Game (Spain) (PD)", "SpPD", true},
      {"USA Game", "", false},  // a region word outside parentheses
      {"Game (Rev 1)", "", false},
      {"Game (En,Ja)", "", false},  // languages are no region
      {"Game (USA", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.letters, TagLettersFromName(c.name));
    EXPECT_EQ(c.region, NameCarriesRegion(c.name));
  }
}

TEST(TranslationLanguage, LastMatchingTableRowWins) {
  struct Case {
    const char* name;
    const char* language;
  };
  // Each matching table row overwrites the language, so GERMAN, listed after FRENCH, wins whatever
  // the name's order; the name is upper-cased first, so "bRaZiL" matches "(BRAZIL".
  const Case cases[] = {
      {"Game (bRaZiL translation)", "Portuguese"},
      {"Game (French) (German)", "German"},
      {"Game (German) (French)", "German"},  // table order, not name order
      {"Game (Polish)", "Polish"},
      {"Game (Swedish v1.0)", "Swedish"},
      {"Game (U) [T+Rus]", "Unknown"},
      {"Game French", "Unknown"},  // needs the parenthesis
      {"", "Unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.language, TranslationLanguage(c.name));
  }
}

}  // namespace
}  // namespace kelvap
