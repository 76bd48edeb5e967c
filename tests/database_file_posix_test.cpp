// End-to-end: a database file far larger than memory, read under a memory limit the test sets
// on the program (a shell's ulimit before it starts).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

class DatabaseUnderMemoryLimit : public CollectionTest {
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
TEST_F(DatabaseUnderMemoryLimit, LargeFileEndsTheRunWithAReport) {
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

}  // namespace
}  // namespace kelvap::test
