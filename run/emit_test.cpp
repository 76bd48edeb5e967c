#include "run/emit.hpp"

#include <gtest/gtest.h>

#include "run/output.hpp"

namespace kelvap {
namespace {

TEST(Summary, ClosingLineForElapsedTimes) {
  struct Case {
    long long seconds;
    const char* line;
  };
  const Case cases[] = {
      {3600 + 120 + 5, "Finished in 1 hour, 2 minutes and 5 seconds."},
      {65, "Finished in 1 minute and 5 seconds."},
      {3605, "Finished in 1 hour, 5 seconds."},
      {0, "Finished in 0 seconds."},
      {25 * 3600 + 3, "Finished in 25 hours, 3 seconds."},
      {1, "Finished in 1 second."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string text = SummaryText(Counters{}, c.seconds, "\n");
    EXPECT_EQ("No ROMs found\n\n" + std::string(c.line) + "\n", text);
  }
}

TEST(Summary, CounterWordingAndOrder) {
  Counters c;
  c.Found = 1;
  c.InDatabase = 2;
  c.BadChr = 1;
  c.Repaired = 3;
  c.Renamed = 1;
  c.Resized = 2;
  c.Fixed = 1;
  c.Unrenamed = 1;
  c.Unsorted = 3;
  EXPECT_EQ(
      "\r\n1 ROM found\r\n2 ROMs found in database\r\n1 ROM found with bad CHR banks\r\n"
      "3 ROMs repaired\r\n1 ROM renamed\r\n2 ROMs resized\r\n1 Bad Dump fixed\r\n"
      "Unable to rename 1 ROM\r\nUnable to sort 3 ROMs\r\n\r\nFinished in 0 seconds.\r\n",
      SummaryText(c, 0, "\r\n"));
}

TEST(LogText, WrapsAtTheLastBlankWithin78) {
  // 100 characters whose last blank within the first 78 is at position 60.
  const std::string entry = std::string(59, 'a') + " " + std::string(40, 'b');
  EXPECT_EQ(std::string(59, 'a') + "\r\n" + std::string(40, 'b') + "\r\n", WrapLogText(entry));
  // No blank in the first 78: cut at 78.
  const std::string path = std::string(90, 'p');
  EXPECT_EQ(std::string(78, 'p') + "\r\n" + std::string(12, 'p') + "\r\n", WrapLogText(path));
  // A blank at position 1 gives an empty line.
  EXPECT_EQ("\r\n" + std::string(78, 'x') + "\r\nxx\r\n", WrapLogText(" " + std::string(80, 'x')));
  EXPECT_EQ("short\r\n", WrapLogText("short"));
}

}  // namespace
}  // namespace kelvap
