/*
 * Checks SafeFileName under POSIX and Windows rules side by side, so each case shows what only
 * Windows rules replace.
 */
#include "naming/safe_name.hpp"

#include <gtest/gtest.h>

namespace kelvap {
namespace {

TEST(SafeFileName, NameNeverLeavesItsDirectory) {
  struct Case {
    const char* name;
    const char* posix;
    const char* windows;
  };
  // With "..\\..\\x", POSIX keeps the backslashes and changes only the leading periods, while
  // Windows rules replace the backslashes too. COM0 and Console are no device names and stay.
  const Case cases[] = {
      {"Super Game (U)", "Super Game (U)", "Super Game (U)"},
      {"../../etc/x", "___.._etc_x", "___.._etc_x"},
      {"a/b", "a_b", "a_b"},
      {".", "_", "_"},
      {"..", "__", "__"},
      {"", "_", "_"},
      {".hidden", "_hidden", "_hidden"},
      {"..\\..\\x", "__\\..\\x", "___.._x"},
      {"Who? Me: <a|b> \"c\" *", "Who? Me: <a|b> \"c\" *", "Who_ Me_ _a_b_ _c_ _"},
      {"Tab\there", "Tab_here", "Tab_here"},
      {"Ev\033[2Jx\ty\r", "Ev_[2Jx_y_", "Ev_[2Jx_y_"},
      {"Line\nbreak\x7f", "Line_break_", "Line_break_"},
      {"C1 \x9b and \xc2\x9b, not \xc3\xa9", "C1 _ and _, not \xc3\xa9", "C1 _ and _, not \xc3\xa9"},
      {"Dr. Mario", "Dr. Mario", "Dr. Mario"},
      {"CON", "CON", "_CON"},
      {"con.v1", "con.v1", "_con.v1"},
      {"Lpt9 Game", "Lpt9 Game", "_Lpt9 Game"},
      {"COM0", "COM0", "COM0"},
      {"Console", "Console", "Console"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.posix, SafeFileName(c.name, false));
    EXPECT_EQ(c.windows, SafeFileName(c.name, true));
  }
  // A NUL inside the view counts as a control and becomes "_".
  EXPECT_EQ("a_b", SafeFileName(std::string_view("a\0b", 3), false));
  EXPECT_EQ("a_b", SafeFileName("a/b"));
}

}  // namespace
}  // namespace kelvap
