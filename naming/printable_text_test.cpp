/*
 * Tests that PrintableText marks every C0, DEL and C1 control, whether a single byte or UTF-8,
 * while valid UTF-8 and 8-bit letters pass through. Also tests that CutAtCharacter never ends
 * inside a valid UTF-8 sequence.
 */
#include "naming/printable_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvap {
namespace {

TEST(PrintableText, ReplacesControlsAndKeepsText) {
  struct Case {
    const char* why;
    std::string text;
    std::string shown;
  };
  // In the cut-off case the lead byte starts no valid sequence and is copied, and the following
  // byte, being in 0x80-0x9F, is replaced alone. The overlong case takes the same path.
  const Case cases[] = {
      {"plain text", "Game (U) [!].nes", "Game (U) [!].nes"},
      {"every ESC, not only the first", "a\x1b[2Jb\x1b]0;x\a", "a?[2Jb?]0;x?"},
      {"CR, BS, LF, TAB, DEL", "a\rb\bc\nd\te\x7f", "a?b?c?d?e?"},
      {"NUL inside", std::string("a\0b", 3), "a?b"},
      {"C1 as single bytes",
       "a\x9b"
       "2J\x9d"
       "0;x\x9c",
       "a?2J?0;x?"},
      {"C1 in UTF-8 is one mark",
       "a\xc2\x9b"
       "2J\xc2\x80",
       "a?2J?"},
      {"valid UTF-8 stays", "Caf\xc3\xa9 \xe3\x83\x9e\xe3\x83\xaa\xe3\x82\xaa \xf0\x9f\x8e\xae",
       "Caf\xc3\xa9 \xe3\x83\x9e\xe3\x83\xaa\xe3\x82\xaa \xf0\x9f\x8e\xae"},
      {"U+00A0 and Latin-1 letters stay", "\xc2\xa0 \xe9t\xe9", "\xc2\xa0 \xe9t\xe9"},
      {"a lead byte cut off before a C1 byte", "\xe3\x83", "\xe3?"},
      {"overlong form is not UTF-8: its C1 byte goes", "\xc1\x9b", "\xc1?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.shown, PrintableText(c.text));
  }
}

TEST(CutAtCharacter, NeverSplitsAUtf8Character) {
  struct Case {
    const char* why;
    std::string text;
    std::size_t max;
    std::string kept;
  };
  // A byte outside UTF-8 counts as one character, so a limit of 3 keeps "ab" and one such byte.
  const Case cases[] = {
      {"short text whole", "Game", 255, "Game"},
      {"ASCII cut at the limit", "Game", 2, "Ga"},
      {"two-byte letter kept whole", "Caf\xc3\xa9", 5, "Caf\xc3\xa9"},
      {"two-byte letter left out whole", "Caf\xc3\xa9", 4, "Caf"},
      {"three-byte character", "a\xe3\x83\x9e", 3, "a"},
      {"four-byte character", "\xf0\x9f\x8e\xae!", 4, "\xf0\x9f\x8e\xae"},
      {"a byte outside UTF-8 is a character of its own", "ab\xe9\xe9", 3, "ab\xe9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.kept, std::string(CutAtCharacter(c.text, c.max)));
  }
}

}  // namespace
}  // namespace kelvap
