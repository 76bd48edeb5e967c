// --dry-run: the real run over an overlay of the disk, printing what the run prints and changing
// nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/scratch_mount.hpp"
#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

// What lies under a directory: each file by its absolute path with its size and checksum, and
// " read-only" when its owner may not write it; each directory as "directory".
using Disk = std::map<std::string, std::string>;
constexpr char kDirectory[] = "directory";
// A file the preview says the run would write: its new content is not known beforehand.
constexpr char kWritten[] = "written by the run";

Disk DiskOf(const fs::path& dir) {
  Disk disk;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::end(it); ++it) {
    const std::string path = it->path().generic_string();
    if (it->is_directory()) {
      disk[path] = kDirectory;
    } else {
      const bool read_only =
          (it->status().permissions() & fs::perms::owner_write) == fs::perms::none;
      disk[path] = Digest(ReadFile(it->path())) + (read_only ? " read-only" : "");
    }
  }
  return disk;
}

std::string ParentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

// `text` without `prefix` and `suffix`, when it has both.
std::optional<std::string> Between(const std::string& text, const std::string& prefix,
                                   const std::string& suffix = "") {
  if (text.size() < prefix.size() + suffix.size() || text.rfind(prefix, 0) != 0 ||
      text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  return text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
}

// Splits "A<sep>B" where A is a path on `disk` (a name may itself hold `sep`).
std::pair<std::string, std::string> Split(const std::string& text, const std::string& sep,
                                          const Disk& disk) {
  for (std::size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at + 1)) {
    if (disk.count(text.substr(0, at)) != 0) {
      return {text.substr(0, at), text.substr(at + sep.size())};
    }
  }
  ADD_FAILURE() << "no file of the list at its place: " << text;
  return {};
}

// Makes the changes of the preview's closing list on a model of the disk, each where the list
// puts it: every change must be one the disk allows at that point of the list.
void Replay(Disk& disk, const std::vector<std::string>& changes) {
  const auto is_dir = [&disk](const std::string& path) {
    return disk.count(path) != 0 && disk[path] == kDirectory;
  };
  for (const std::string& change : changes) {
    SCOPED_TRACE(change);
    if (const auto move = Between(change, "Would move ")) {
      const auto [from, to] = Split(*move, " to ", disk);
      ASSERT_TRUE(disk.count(to) == 0 && is_dir(ParentOf(to)));
      disk[to] = disk[from];
      disk.erase(from);
    } else if (const auto backup = Between(change, "Would keep a backup of ")) {
      const auto [image, name] = Split(*backup, " as ", disk);
      ASSERT_TRUE(disk.count(name) == 0 && is_dir(ParentOf(name)));
      disk[name] = disk[image];
    } else if (const auto dir = Between(change, "Would make directory ")) {
      ASSERT_TRUE(disk.count(*dir) == 0 && is_dir(ParentOf(*dir)));
      disk[*dir] = kDirectory;
    } else if (const auto gone = Between(change, "Would remove directory ")) {
      ASSERT_TRUE(is_dir(*gone));
      disk.erase(*gone);
    } else if (const auto file = Between(change, "Would write ")) {
      ASSERT_TRUE(!is_dir(*file) && is_dir(ParentOf(*file)));
      disk[*file] = kWritten;
    } else if (const auto writable = Between(change, "Would make ", " writable")) {
      ASSERT_TRUE(disk.count(*writable) != 0 && Between(disk[*writable], "", " read-only"));
      disk[*writable] = *Between(disk[*writable], "", " read-only");
    } else if (const auto deleted = Between(change, "Would delete ")) {
      ASSERT_EQ(1u, disk.erase(*deleted));
    } else {
      ADD_FAILURE() << "not a change";
    }
  }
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

// A line of the preview's summary in the run's own words: "3 ROMs would be sorted into D" is
// what the run says as "3 ROMs sorted into D".
std::string InTheRunsWords(std::string line) {
  if (const std::size_t at = line.find(" would be "); at != std::string::npos) {
    line.erase(at, 9);
  }
  return line;
}

// A preview of a run over a collection, then the run itself.
class Preview : public CollectionTest {
 protected:
  struct Runs {
    RunResult preview;
    RunResult real;
    std::vector<std::string> changes;  // the preview's closing list
  };
  // Runs `args` with --dry-run, which must change nothing, then for real; the preview must print
  // what the run prints, then a list of changes that, made in its order on the disk as it was,
  // gives the disk the run left.
  Runs PreviewThenRun(const std::vector<std::string>& args) {
    Runs runs;
    Disk disk = DiskOf(tmp_.path());
    std::vector<std::string> dry = {"--dry-run"};
    dry.insert(dry.end(), args.begin(), args.end());
    runs.preview = RunKelvap(dry, start_, home_);
    EXPECT_EQ(disk, DiskOf(tmp_.path()));
    runs.real = RunKelvap(args, start_, home_);
    EXPECT_EQ(runs.real.exit_code, runs.preview.exit_code) << runs.preview.err;
    EXPECT_EQ(runs.real.err, runs.preview.err);
    std::vector<std::string> lines = SplitLines(runs.preview.out);
    EXPECT_EQ("Preview (--dry-run): nothing on disk is changed.", lines.front());
    lines.erase(lines.begin());
    while (!lines.empty() && lines.back().rfind("Would ", 0) == 0) {
      runs.changes.insert(runs.changes.begin(), lines.back());
      lines.pop_back();
    }
    std::transform(lines.begin(), lines.end(), lines.begin(), InTheRunsWords);
    EXPECT_EQ(SplitLines(runs.real.out), lines);

    Replay(disk, runs.changes);
    Disk after = DiskOf(tmp_.path());
    // The real run's journal, kept for --undo, is the program's own record, not a change a
    // preview makes.
    std::erase_if(after, [&](const auto& entry) {
      return entry.first.rfind((home_ / "journal").generic_string(), 0) == 0;
    });
    for (auto& [path, what] : disk) {
      if (what == kWritten && after.count(path) != 0 && after[path] != kDirectory) {
        after[path] = kWritten;
      }
    }
    EXPECT_EQ(after, disk);
    return runs;
  }
};

TEST_F(Preview, PrintsWhatTheRealRunPrintsAndChangesNothing) {
  Samples();
  const Disk before = DiskOf(tmp_.path());
  const Runs runs = PreviewThenRun({"-doall", "-sub"});
  ASSERT_NE(before, DiskOf(tmp_.path()));
  EXPECT_TRUE(
      HasLine(runs.preview.out, "Would write " + (start_ / "nes_miss.txt").generic_string()))
      << runs.preview.out;
  // The summary says what the run would do, and the run what it did.
  EXPECT_NE(std::string::npos, runs.preview.out.find("\nMissing list would be written to "))
      << runs.preview.out;
  EXPECT_NE(std::string::npos, runs.real.out.find("\nMissing list written to ")) << runs.real.out;
}

// Every change of the run is listed, in its order: moves of images of every kind (unknown,
// bad, other, already right, second copies), backups, directories, the program's own files.
TEST_F(Preview, ListsEveryChangeInTheOrderTheRunMakesIt) {
  const std::string alpha = MakeImage({.seed = 1});
  const std::string gamma = MakeImage({.flags6 = 0x01, .seed = 3});
  const std::string lone = MakeImage({.seed = 6});
  std::string gamma_wrong = gamma;
  gamma_wrong[6] = 0;
  // Another file system for the sort directories, where a tmpfs can be mounted (as root).
  ScratchMount other(tmp_.path() / "other", "1m");
  struct Case {
    const char* why;
    std::function<std::vector<std::string>()> collection;  // makes it, gives the arguments
    int exit_code;
    bool on_other_file_system = false;
  };
  const Case cases[] = {
      {"sorted: right, unknown, bad, other, second copy; repaired read-only, a backup numbered",
       [&] {
         File("Alpha Quest.nes", alpha);
         File("zz copy.nes", alpha);
         File("unknown.nes", MakeImage({.seed = 4}));
         File("three.nes", MakeImage({.prg = 3, .seed = 5}));
         File("lone.nes", lone);
         File("Gamma.nes", gamma_wrong);
         fs::permissions(start_ / "Gamma.nes", fs::perms::owner_write, fs::perm_options::remove);
         File("Backup/Gamma.bak", "an earlier backup");
         return std::vector<std::string>{"-c", "-rep", "-sort"};
       },
       0},
      {"-c alone: the output file, a failed move in the log, an empty repair directory",
       [&] {
         File("Alpha Quest.nes", alpha);
         File("zz copy.nes", alpha);
         File("Dupes", "a file where the directory should be");
         fs::create_directories(start_ / "Repair");
         return std::vector<std::string>{"-c", "-o", "-log"};
       },
       1},
      {"renamed and sorted onto another file system: copied, then the source deleted",
       [&] {
         Config({"DIR_BASE = " + other.path().generic_string()});
         File("alpha.nes", alpha);
         return std::vector<std::string>{"-ren", "-sort"};
       },
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    if (c.on_other_file_system && !other.mounted()) {
      continue;  // no second file system here
    }
    for (const fs::path& dir : {home_, start_}) {
      fs::remove_all(dir);
      fs::create_directories(dir);
    }
    for (const auto& entry : fs::directory_iterator(other.path())) {
      fs::remove_all(entry.path());
    }
    Database({Record("Alpha Quest", alpha, "U"), Record("Gamma", gamma, "E"),
              Record("Lone", lone, "X")});
    const std::vector<std::string> args = c.collection();
    AgeFiles();
    const Runs runs = PreviewThenRun(args);
    EXPECT_EQ(c.exit_code, runs.real.exit_code) << runs.real.err;
    EXPECT_FALSE(runs.changes.empty());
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
  if (!OnWindows()) {  // symbolic links: Wine cannot make them, Windows only with a privilege
    WriteFile(tmp_.path() / "outside" / "x.nes", MakeImage({.seed = 2}));
    fs::create_directory_symlink(tmp_.path() / "outside", start_ / "col" / "c-link");
  }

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
