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
    const std::string text = SummaryText(Counters{}, {}, Wording::kDone, c.seconds, "\n");
    EXPECT_EQ("No ROMs found\n\n" + std::string(c.line) + "\n", text);
  }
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
