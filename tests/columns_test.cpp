// End-to-end: the listing's columns line up for names in any script, measured in terminal
// columns.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "naming/display_width.hpp"
#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

class Columns : public CollectionTest {};

TEST_F(Columns, LineUpForAccentsCjkEmojiAndOtherBytes) {
  std::vector<std::string> names = {"Plain (U).nes", "Caf\xc3\xa9 M\xc3\xbcller (E).nes",
                                    "\xe3\x83\x9e\xe3\x83\xaa\xe3\x82\xaa (J).nes",
                                    "\xf0\x9f\x8e\xae Quest.nes",
                                    "A very long name in \xe3\x83\x9e\xe3\x83\xaa\xe3\x82\xaa "
                                    "that the column breaks (J).nes"};
  if (!OnWindows()) {
    names.push_back("Latin-1 \xe9t\xe9.nes");  // Windows names are UTF-16: no stray bytes
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    File(names[i], MakeImage({.seed = static_cast<std::uint32_t>(i + 1)}));
  }
  const RunResult r = Run({"*.nes"});
  std::istringstream lines(r.out);
  int listed = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t mapper = line.find("   0 H...   16kB    8kB");
    if (mapper == std::string::npos) {
      continue;
    }
    ++listed;
    SCOPED_TRACE(line);
    // Every column after the name starts where the plain name's line has it.
    EXPECT_EQ(55, DisplayWidth(line.substr(0, mapper)));
  }
  EXPECT_EQ(static_cast<int>(names.size()), listed) << r.out;
}

}  // namespace
}  // namespace kelvap::test
