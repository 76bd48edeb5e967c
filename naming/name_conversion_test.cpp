/*
 * Table-driven tests of the name conversions, where each case carries a reason that SCOPED_TRACE
 * prints on failure. They pin down repeated separators, empty input and bytes outside ASCII.
 */
#include "naming/name_conversion.hpp"

#include <gtest/gtest.h>

namespace kelvap {
namespace {

TEST(TheFirst, MovesTheFirstCommaTheToTheFront) {
  struct Case {
    const char* why;
    const char* name;
    const char* result;
  };
  const Case cases[] = {
      {"at the end", "Legend of Zelda, The", "The Legend of Zelda"},
      {"in the middle, the rest stays in place", "Addams Family, The - Pugsley's Hunt",
       "The Addams Family - Pugsley's Hunt"},
      {"only the first occurrence", "Wall, The, The", "The Wall, The"},
      {"lower case is not moved", "Legend of Zelda, the", "Legend of Zelda, the"},
      {"no comma before it", "Legend of Zelda The", "Legend of Zelda The"},
      {"empty name", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.result, TheFirst(c.name));
  }
}

TEST(ConvertSpaces, UnderscoreOrRemoveEachBlank) {
  // Each blank is converted on its own, so two blanks give two underscores or vanish together. A
  // tab is not a blank and stays.
  EXPECT_EQ("Super__Mario_Bros.", ConvertSpaces("Super  Mario Bros.", SpaceMode::kUnderscore));
  EXPECT_EQ("SuperMarioBros.", ConvertSpaces("Super  Mario Bros.", SpaceMode::kRemove));
  EXPECT_EQ("_a_", ConvertSpaces(" a ", SpaceMode::kUnderscore));
  EXPECT_EQ("tab\tstays", ConvertSpaces("tab\tstays", SpaceMode::kRemove));
}

TEST(ConvertPeriods, DigitAfterKeepsAnUnderscore) {
  struct Case {
    const char* why;
    const char* name;
    const char* result;
  };
  // Only the period right before a digit gives an underscore, so "v..5" keeps one. A leading
  // period before a digit still becomes one.
  const Case cases[] = {
      {"abbreviation at the end", "Super Mario Bros.", "Super Mario Bros"},
      {"version number", "Game 2.5", "Game 2_5"},
      {"period before a blank goes, blank stays", "Dr. Mario", "Dr Mario"},
      {"two periods before a digit", "v..5", "v_5"},
      {"period before a letter", "S.C.A.T.", "SCAT"},
      {"leading period before a digit", ".5", "_5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.result, ConvertPeriods(c.name));
  }
}

TEST(Plural, OnlyOneIsSingular) {
  EXPECT_EQ(" ROM", Plural(" ROM", 1));
  EXPECT_EQ(" ROMs", Plural(" ROM", 0));
  EXPECT_EQ(" ROMs", Plural(" ROM", 2));
  // A negative count is plural too.
  EXPECT_EQ(" ROMs", Plural(" ROM", -1));
}

TEST(AsciiCase, OnlyPlainLettersChange) {
  // The bytes 0xE9 and 0xC9 lie outside A-Z and a-z and pass unchanged, so only ASCII letters
  // change case.
  EXPECT_EQ("ABC-\xe9Z", UpperAscii("abC-\xe9z"));
  EXPECT_EQ("abc-\xc9z", LowerAscii("ABc-\xc9Z"));
}

}  // namespace
}  // namespace kelvap
