/*
 * Checks the padding and field splitting of the text-field helpers against tables of cases, each
 * naming the rule it pins down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/path_list.hpp"

namespace kelvap {
namespace {

TEST(ZeroPad, FillsToWidthButNeverCuts) {
  EXPECT_EQ("007", ZeroPad(7, 3));
  // ZeroPad never cuts, and a width of zero or less leaves the number as written.
  EXPECT_EQ("1234", ZeroPad(1234, 3));
  EXPECT_EQ("7", ZeroPad(7, 0));
  EXPECT_EQ("0", ZeroPad(0, -2));
}

TEST(PadText, ModesAndCut) {
  struct Case {
    const char* why;
    const char* text;
    int width;
    char mode;
    bool cut;
    const char* result;
  };
  const Case cases[] = {
      {"centre puts half the room in front only", "abc", 10, 'C', false, "   abc"},
      {"centre rounds the half down", "abc", 6, 'C', false, " abc"},
      {"right-aligned", "abc", 10, 'R', false, "       abc"},
      {"left-aligned", "abc", 5, 'L', false, "abc  "},
      {"unknown mode changes nothing", "abc", 10, 'X', false, "abc"},
      {"longer text cut", "abcdef", 4, 'L', true, "abcd"},
      {"longer text kept without cut", "abcdef", 4, 'L', false, "abcdef"},
      {"exact width untouched", "abcd", 4, 'R', true, "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.result, PadText(c.text, c.width, c.mode, c.cut));
  }
}

TEST(SplitFields, GivesNPlusOneFields) {
  struct Case {
    const char* why;
    const char* line;
    int n;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"missing fields are empty", "a;b", 3, {"a", "b", "", ""}},
      {"text after the last wanted separator is dropped", "a;b;c;d", 1, {"a", "b"}},
      {"empty fields kept in place", ";x;;y", 3, {"", "x", "", "y"}},
      {"empty line", "", 2, {"", "", ""}},
      {"trailing separator", "a;b;", 2, {"a", "b", ""}},
      {"eight fields of a database line",
       "1;2;3;4;5;6;7;8",
       7,
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.fields, SplitFields(c.line, c.n, ';'));
  }
}

}  // namespace
}  // namespace kelvap
