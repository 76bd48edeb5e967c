// End-to-end under a limit on the program's address space (a shell's ulimit before it starts):
// inputs that would ask for far more memory than the run needs are refused, handled within the
// limit, or reported.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

class UnderMemoryLimit : public CollectionTest {
 protected:
  void SetUp() override {
    if (RunKelvap({"--version"}, start_, home_, kLimit).exit_code != 0) {
      GTEST_SKIP() << "this build cannot start under a memory limit (a sanitizer build "
                      "reserves its shadow memory at start)";
    }
  }
  // 256 MB of address space.
  const std::vector<std::string> kLimit = {"sh", "-c", "ulimit -v 262144 && exec \"$0\" \"$@\""};
};

// Each file once ended the run in an uncaught std::bad_alloc (exit 134): one over 1 GB is now
// refused by its size before it is read, and memory that runs out all the same is reported.
TEST_F(UnderMemoryLimit, LargeFileEndsTheRunWithAReport) {
  const std::string path = (home_ / "nesdbase.dat").generic_string();
  struct Case {
    const char* why;
    std::uintmax_t size;
    std::string error;
  };
  const Case cases[] = {
      {"100 GB: larger than any database", std::uintmax_t{100} << 30,
       "kelvap: " + path +
           " is 107374182400 bytes, larger than any database (at most 1 GB): nothing was done\n"},
      {"600 MB: more than the memory the run may take", std::uintmax_t{600} << 20,
       "kelvap: out of memory: the run stopped where it was\n"},
  };
  File("Alpha.nes", MakeImage({}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    WriteFile(home_ / "nesdbase.dat", "");
    fs::resize_file(home_ / "nesdbase.dat", c.size);  // sparse: no disk space taken
    const RunResult r = RunKelvap({"-c"}, start_, home_, kLimit);
    EXPECT_EQ(2, r.exit_code);
    EXPECT_EQ(c.error, r.err);
    EXPECT_EQ(std::string::npos, r.out.find("Alpha.nes")) << r.out;
  }
}

std::string Be(std::uint32_t value, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return out;
}

TEST_F(UnderMemoryLimit, RunRecordsOfAPatchAreAppliedWithoutSpellingThemOut) {
  const std::string image = MakeImage({.prg = 1, .chr = 1, .seed = 5});
  // 32,768 runs of 65,535 bytes each: 2 GB if each were expanded before it is applied.
  std::string patch = "PATCH";
  for (std::uint32_t i = 0; i < 32768; ++i) {
    patch += Be(16 + i, 3) + Be(0, 2) + Be(65535, 2) + "\xAA";
  }
  patch += "EOF";
  WriteFile(home_ / "fixfiles" / (CrcText(image.substr(16)) + ".ips"), patch);
  File("Game.nes", image);
  const RunResult r = RunKelvap({"-ips", "-nobackup"}, start_, home_, kLimit);
  EXPECT_EQ(0, r.exit_code) << r.out << r.err;
  EXPECT_TRUE(image.substr(0, 16) + std::string(image.size() - 16, '\xAA') ==
              ReadFile(start_ / "Game.nes"));
}

}  // namespace
}  // namespace kelvap::test
