// --dry-run: the real run over an overlay of the disk, printing what the run prints and changing
// nothing.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

// Every file and directory under `dir` with its content.
std::string TreeDigest(const fs::path& dir) {
  std::string digest;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::end(it); ++it) {
    digest += fs::relative(it->path(), dir).generic_string();
    digest += it->is_regular_file() ? " " + Digest(ReadFile(it->path())) : "/";
    digest += "\n";
  }
  return digest;
}

// The lines of `text` without the one that depends on the clock.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Finished in ", 0) != 0) {
      lines.push_back(line);
    }
  }
  return lines;
}

// Where the overlay cannot serve the platform's paths the preview is refused, not run blind.
TEST(DryRun, RefusedWhereTheOverlayCannotServe) {
  if (!OnWindows()) {
    GTEST_SKIP() << "the overlay serves this platform's paths";
  }
  TempDir tmp;
  WriteFile(tmp.path() / "Game.nes", MakeImage({}));
  const RunResult result = RunKelvap({"--dry-run", "-c"}, tmp.path(), tmp.path());
  EXPECT_EQ(2, result.exit_code);
  EXPECT_EQ("kelvap: --dry-run is not available on this platform yet: nothing was done\n",
            result.err);
  EXPECT_EQ("", result.out);
}

TEST(DryRun, PrintsWhatTheRealRunPrintsAndChangesNothing) {
  if (OnWindows()) {
    GTEST_SKIP() << "not yet on Windows: the in-memory file system knows only POSIX paths";
  }
  TempDir tmp;
  const fs::path home = tmp.path() / "home";
  const fs::path start = tmp.path() / "start";
  fs::create_directories(home);
  fs::copy(fs::path(KELVAP_SOURCE_DIR) / "samples" / "nesdbase.dat", home / "nesdbase.dat");
  fs::copy(fs::path(KELVAP_SOURCE_DIR) / "samples" / "roms", start, fs::copy_options::recursive);
  const std::string before = TreeDigest(tmp.path());

  const RunResult preview = RunKelvap({"--dry-run", "-doall", "-sub"}, start, home);
  EXPECT_EQ(before, TreeDigest(tmp.path()));

  const RunResult real = RunKelvap({"-doall", "-sub"}, start, home);
  ASSERT_EQ(real.exit_code, preview.exit_code) << preview.err;
  EXPECT_EQ(real.err, preview.err);
  ASSERT_NE(before, TreeDigest(tmp.path()));

  std::vector<std::string> lines = SplitLines(preview.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ("Preview (--dry-run): nothing on disk is changed.", lines.front());
  lines.erase(lines.begin());
  // The summary ends with the files the run would have written: the ones it wrote.
  std::vector<std::string> written;
  while (!lines.empty() && lines.back().rfind("Would write ", 0) == 0) {
    written.insert(written.begin(), lines.back().substr(12));
    lines.pop_back();
  }
  EXPECT_EQ(SplitLines(real.out), lines);
  EXPECT_FALSE(written.empty());
  for (const std::string& path : written) {
    EXPECT_TRUE(fs::exists(path)) << path;
  }
}

}  // namespace
}  // namespace kelvap::test
