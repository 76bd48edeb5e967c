// --dry-run: the real run over an overlay of the disk, printing what the run prints and changing
// nothing.

#include <gtest/gtest.h>

#include <algorithm>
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

// A preview of a run over a collection, then the run itself.
class Preview : public CollectionTest {
 protected:
  void SetUp() override {
    if (OnWindows()) {
      GTEST_SKIP() << "not yet on Windows: the in-memory file system knows only POSIX paths";
    }
  }

  struct Runs {
    RunResult preview;
    RunResult real;
  };
  // Runs `args` with --dry-run, which must change nothing, then for real; the preview must print
  // what the run prints, after its first line and before its closing list.
  Runs PreviewThenRun(const std::vector<std::string>& args) {
    Runs runs;
    const std::string before = TreeDigest(tmp_.path());
    std::vector<std::string> dry = {"--dry-run"};
    dry.insert(dry.end(), args.begin(), args.end());
    runs.preview = RunKelvap(dry, start_, home_);
    EXPECT_EQ(before, TreeDigest(tmp_.path()));
    runs.real = RunKelvap(args, start_, home_);
    EXPECT_EQ(runs.real.exit_code, runs.preview.exit_code) << runs.preview.err;
    EXPECT_EQ(runs.real.err, runs.preview.err);
    std::vector<std::string> lines = SplitLines(runs.preview.out);
    EXPECT_EQ("Preview (--dry-run): nothing on disk is changed.", lines.front());
    lines.erase(lines.begin());
    while (!lines.empty() && lines.back().rfind("Would write ", 0) == 0) {
      lines.pop_back();
    }
    EXPECT_EQ(SplitLines(runs.real.out), lines);
    return runs;
  }

  // The sample collection in the start directory, its database in the home directory.
  void Samples() {
    fs::copy(fs::path(KELVAP_SOURCE_DIR) / "samples" / "nesdbase.dat", home_ / "nesdbase.dat");
    fs::copy(fs::path(KELVAP_SOURCE_DIR) / "samples" / "roms", start_, fs::copy_options::recursive);
  }
};

TEST_F(Preview, PrintsWhatTheRealRunPrintsAndChangesNothing) {
  Samples();
  const std::string before = TreeDigest(tmp_.path());
  const Runs runs = PreviewThenRun({"-doall", "-sub"});
  ASSERT_NE(before, TreeDigest(tmp_.path()));
  // The summary ends with the files the run would have written: the ones it wrote.
  std::vector<std::string> lines = SplitLines(runs.preview.out);
  std::vector<std::string> written;
  while (!lines.empty() && lines.back().rfind("Would write ", 0) == 0) {
    written.insert(written.begin(), lines.back().substr(12));
    lines.pop_back();
  }
  EXPECT_FALSE(written.empty());
  for (const std::string& path : written) {
    EXPECT_TRUE(fs::exists(path)) << path;
  }
}

// Subdirectories are walked in name order, whatever order the file system lists them in, and
// a link to a directory is not followed: the preview and the run meet the copies of an image in
// one order and keep the same one.
TEST_F(Preview, SubdirectoriesInNameOrder) {
  const std::string image = MakeImage({.seed = 1});
  Database({Record("Alpha Quest", image, "U")});
  // Created neither in name order nor against it; in byte order capitals come first.
  const std::vector<std::string> created = {"delta", "Beta", "f", "Gamma", "alpha", "E"};
  for (const std::string& dir : created) {
    File("col/" + dir + "/copy.nes", image);
  }
  WriteFile(tmp_.path() / "outside" / "x.nes", MakeImage({.seed = 2}));
  fs::create_directory_symlink(tmp_.path() / "outside", start_ / "col" / "c-link");

  const Runs runs = PreviewThenRun({"-c", "-sub", "col/"});
  std::vector<std::size_t> headers;
  for (const char* dir : {"alpha", "Beta", "delta", "E", "f", "Gamma"}) {
    headers.push_back(runs.real.out.find(Header(std::string("col/") + dir)));
  }
  EXPECT_EQ(headers.end(), std::find(headers.begin(), headers.end(), std::string::npos));
  EXPECT_TRUE(std::is_sorted(headers.begin(), headers.end())) << runs.real.out;
  EXPECT_EQ(std::string::npos, runs.real.out.find("c-link")) << runs.real.out;
  // The first copy by name stays; the others are second copies.
  EXPECT_EQ((std::vector<std::string>{"alpha/copy.nes"}), FilesUnder(start_ / "col"));
  EXPECT_EQ((std::vector<std::string>{"copy.ne1", "copy.ne2", "copy.ne3", "copy.ne4", "copy.nes"}),
            FilesUnder(start_ / "Dupes"));
}

}  // namespace
}  // namespace kelvap::test
