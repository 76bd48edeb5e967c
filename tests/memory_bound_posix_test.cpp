// End-to-end under a limit on the program's address space: inputs that would ask for far more
// memory than an image needs are handled within it.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

// Far below what a spelled-out patch of the test below would take, far above what the run needs.
constexpr const char* kAddressSpace = "--as=268435456";

class MemoryBound : public CollectionTest {
 protected:
  void SetUp() override {
    if (KELVAP_SANITIZED) {
      GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows; "
                      "the normal build runs this test";
    }
  }
  RunResult RunLimited(const std::vector<std::string>& args) {
    return RunKelvap(args, start_, home_, {"prlimit", kAddressSpace, "--"});
  }
};

std::string Be(std::uint32_t value, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return out;
}

TEST_F(MemoryBound, RunRecordsOfAPatchAreAppliedWithoutSpellingThemOut) {
  const std::string image = MakeImage({.prg = 1, .chr = 1, .seed = 5});
  // 32,768 runs of 65,535 bytes each: 2 GB if each were expanded before it is applied.
  std::string patch = "PATCH";
  for (std::uint32_t i = 0; i < 32768; ++i) {
    patch += Be(16 + i, 3) + Be(0, 2) + Be(65535, 2) + "\xAA";
  }
  patch += "EOF";
  WriteFile(home_ / "fixfiles" / (CrcText(image.substr(16)) + ".ips"), patch);
  File("Game.nes", image);
  RunResult r = RunLimited({"-ips", "-nobackup"});
  EXPECT_EQ(0, r.exit_code) << r.out << r.err;
  EXPECT_TRUE(image.substr(0, 16) + std::string(image.size() - 16, '\xAA') ==
              ReadFile(start_ / "Game.nes"));
}

}  // namespace
}  // namespace kelvap::test
