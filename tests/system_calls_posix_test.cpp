// End-to-end: what a run asks of the system for each image, counted under strace. The cost per
// image is the number of calls; these tests keep it from growing unseen, without timing.

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

class SystemCalls : public ::testing::Test {
 protected:
  SystemCalls() : home_(tmp_.path() / "home"), start_(tmp_.path() / "start") {
    fs::create_directories(home_);
    fs::create_directories(start_ / "roms");
  }
  void SetUp() override {
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "strace is not installed";
    }
    // The database and settings are made before the traced runs, which only read them.
    EXPECT_EQ(0, RunKelvap({}, start_, home_).exit_code);
  }
  // The images roms/img00.nes ... (fresh: earlier ones are removed), each of its own content.
  std::vector<std::string> Images(int count) {
    fs::remove_all(start_ / "roms");
    fs::create_directories(start_ / "roms");
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
      const fs::path path = start_ / "roms" / ("img" + std::to_string(100 + i).substr(1) + ".nes");
      ImageRecipe recipe;
      recipe.seed = static_cast<std::uint32_t>(i + 1);
      WriteFile(path, MakeImage(recipe));
      paths.push_back(path.string());
    }
    return paths;
  }
  // Images as Images() makes them, each known to the database with the other mirroring: -rep
  // rewrites every one.
  void ImagesToRepair(int count) {
    std::vector<std::string> records;
    for (const std::string& path : Images(count)) {
      std::string image = ReadFile(path);
      records.push_back(Record(fs::path(path).stem().string(), image, "U"));
      image[6] = static_cast<char>(image[6] ^ 1);
      WriteFile(path, image);
    }
    std::sort(records.begin(), records.end());
    std::string text;
    for (const std::string& record : records) {
      text += record + "\r\n";
    }
    WriteFile(home_ / "nesdbase.dat", text);
  }
  // The trace of a run: one line per system call.
  std::vector<std::string> Traced(const std::vector<std::string>& args) {
    const std::string trace = (tmp_.path() / "trace").string();
    // The leak check of a sanitizer build cannot run under a tracer.
    const RunResult r =
        RunKelvap(args, start_, home_,
                  {"env", "ASAN_OPTIONS=detect_leaks=0", "strace", "-f", "-qq", "-o", trace});
    EXPECT_EQ(0, r.exit_code) << r.err;
    std::istringstream in(ReadFile(trace));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    return lines;
  }
  // Calls among `lines` whose name begins with `call` and that name `path` (any, when empty).
  static int Count(const std::vector<std::string>& lines, const std::string& call,
                   const std::string& path = "") {
    int n = 0;
    for (const std::string& line : lines) {
      const std::size_t at = line.find(call);
      const bool named = path.empty() || line.find('"' + path + '"') != std::string::npos;
      if (at != std::string::npos && (at == 0 || line[at - 1] == ' ') && named) {
        ++n;
      }
    }
    return n;
  }

  TempDir tmp_;
  fs::path home_;
  fs::path start_;
};

// The header and the checksums are read through one open of each image.
TEST_F(SystemCalls, EachImageIsOpenedOnce) {
  const std::vector<std::string> images = Images(6);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-c", "roms/"}, std::vector<std::string>{"roms/"}}) {
    SCOPED_TRACE(args.front());
    const std::vector<std::string> lines = Traced(args);
    for (const std::string& image : images) {
      EXPECT_EQ(1, Count(lines, "open", image)) << image;
    }
  }
}

// A sort moves every image between the same directories: each is resolved once per run, so
// the look-ups of links do not grow with the number of images.
TEST_F(SystemCalls, DirectoriesAreResolvedOncePerRun) {
  int links[2] = {0, 0};
  for (const int count : {2, 12}) {
    (void)Images(count);
    fs::remove_all(start_ / "Unknown");
    const std::vector<std::string> lines = Traced({"-sort", "-nobackup", "roms/"});
    EXPECT_EQ(count, Count(lines, "rename"));
    links[count == 2 ? 0 : 1] = Count(lines, "readlink");
  }
  EXPECT_EQ(links[0], links[1]);
}

// A listing that changes nothing opens, reads and closes each image: no look-up of its
// attributes per image.
TEST_F(SystemCalls, AListingLooksUpNoAttributesPerImage) {
  int lookups[2] = {0, 0};
  for (const int count : {2, 12}) {
    (void)Images(count);
    const std::vector<std::string> lines = Traced({"roms/"});
    lookups[count == 2 ? 0 : 1] = Count(lines, "fstat") + Count(lines, "newfstatat") +
                                  Count(lines, "statx") + Count(lines, "chmod");
  }
  EXPECT_EQ(lookups[0], lookups[1]);
}

bool OnLinux() {
  struct utsname name {};
  return ::uname(&name) == 0 && std::string(name.sysname) == "Linux";
}

// A repair flushes the new files of a batch together, at most one flush per image (one for
// all where the system flushes a whole file system); its directory is flushed once for the
// batch, not once per image.
TEST_F(SystemCalls, ARepairFlushesEachImageAtMostOnceAndItsDirectoryOncePerBatch) {
  for (const std::string option : {"-rep", "-nobackup"}) {
    SCOPED_TRACE(option);
    int flushes[2] = {0, 0};
    for (const int count : {2, 12}) {
      ImagesToRepair(count);
      fs::remove_all(start_ / "Backup");
      const std::vector<std::string> lines =
          Traced(option == "-rep" ? std::vector<std::string>{"-rep", "roms/"}
                                  : std::vector<std::string>{"-rep", "-nobackup", "roms/"});
      flushes[count == 2 ? 0 : 1] =
          Count(lines, "fsync") + Count(lines, "fdatasync") + Count(lines, "syncfs");
      // Linux flushes the batch's files in one call, also through the run's journal.
      if (OnLinux()) {
        EXPECT_EQ(1, Count(lines, "syncfs"));
      }
    }
    // Ten images more: at most ten flushes more, and no directory flush more.
    EXPECT_LE(flushes[1] - flushes[0], 10);
  }
}

}  // namespace
}  // namespace kelvap::test
