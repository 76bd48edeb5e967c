/*
 * Checks DisplayWidth, CutToWidth and PadToWidth on ASCII, accented, Japanese, emoji, stray-byte
 * and cut-off names, each case carrying a reason that SCOPED_TRACE reports when it fails.
 */
#include "naming/display_width.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvap {
namespace {

TEST(DisplayWidth, ColumnsOfNamesInAnyScript) {
  struct Case {
    const char* why;
    std::string name;
    int columns;
  };
  const Case cases[] = {
      {"ASCII", "Super Game (U).nes", 18},
      {"accented letters take one column each", "Caf\xc3\xa9 M\xc3\xbcller (E).nes", 19},
      {"a combining accent takes none", "Cafe\xcc\x81", 4},
      {"Japanese: two columns a character", "\xe3\x83\x9e\xe3\x83\xaa\xe3\x82\xaa", 6},
      {"an emoji takes two", "\xf0\x9f\x8e\xae", 2},
      {"a byte that is no UTF-8 is one character", "ab\xe9\xff", 4},
      {"a cut-off sequence is one column a byte", "\xe3\x83", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.columns, DisplayWidth(c.name));
    // Padding to the name's own width must add nothing, and padding three columns wider must add
    // exactly three blanks, so the width measure and the padding agree.
    EXPECT_EQ(c.columns, DisplayWidth(PadToWidth(c.name, c.columns)));
    EXPECT_EQ(c.columns + 3, DisplayWidth(PadToWidth(c.name, c.columns + 3)));
  }
}

TEST(DisplayWidth, CutsNeverInsideACharacter) {
  struct Case {
    const char* why;
    std::string text;
    int columns;
    std::string kept;
    std::string padded;
  };
  // In the wide-character case the cut leaves one column unused, which PadToWidth fills with a
  // blank; in the combining-mark case the mark is kept although the cut is at one column.
  const Case cases[] = {
      {"ASCII", "Game", 2, "Ga", "Ga"},
      {"a two-byte letter kept whole", "Caf\xc3\xa9!", 4, "Caf\xc3\xa9", "Caf\xc3\xa9"},
      {"a wide character that does not fit is left out, a blank takes its place",
       "a\xe3\x83\x9e", 2, "a", "a "},
      {"a combining mark stays with its letter", "e\xcc\x81x", 1, "e\xcc\x81", "e\xcc\x81"},
      {"room to spare is filled", "ab", 4, "ab", "ab  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.kept, std::string(CutToWidth(c.text, c.columns)));
    EXPECT_EQ(c.padded, PadToWidth(c.text, c.columns));
  }
}

}  // namespace
}  // namespace kelvap
