// End-to-end on real file systems: a full disk, a read-only file system and files that vanish
// while the binary rewrites, renames and sorts. Afterwards every image's data must lie whole
// under its own name or its backup's, and the run must have reported the failure.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/scratch_mount.hpp"
#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

using Files = std::vector<std::string>;

// Number of times `text` holds `part`.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

class Damage : public CollectionTest {
 protected:
  // A small file system of its own under the temporary directory.
  std::unique_ptr<ScratchMount> Disk(const std::string& name, const std::string& size) {
    auto disk = std::make_unique<ScratchMount>(tmp_.path() / name, size);
    EXPECT_TRUE(disk->mounted());
    return disk;
  }
  // Runs with `dir` as the start directory; the exit code is the caller's to judge.
  RunResult RunIn(const fs::path& dir, const std::vector<std::string>& args) {
    return RunKelvap(args, dir, home_);
  }
  // The image with the other mirroring in its header.
  static std::string Wrong(const std::string& image) {
    std::string wrong = image;
    wrong[6] = static_cast<char>(wrong[6] ^ 0x01);
    return wrong;
  }
  // Doubles the PRG bank of a one-bank image, as an overdump holds it.
  static std::string Doubled(const std::string& image) {
    std::string doubled = image.substr(0, 16) + image.substr(16, 16384) + image.substr(16);
    doubled[4] = 2;
    return doubled;
  }

  const std::string alpha_ = MakeImage({.seed = 1});
  const std::string gamma_ = MakeImage({.seed = 3});
  const std::string unknown_ = MakeImage({.seed = 4});
  const std::string other_ = MakeImage({.seed = 5});
};

// Faults of a file system: these need a tmpfs mounted by the test.
class Fault : public Damage {
 protected:
  void SetUp() override {
    ScratchMount probe(tmp_.path() / "probe", "64k");
    if (!probe.mounted()) {
      GTEST_SKIP() << "cannot mount a tmpfs (not root?)";
    }
  }
};

// Files that are gone, or are no files, when their turn comes.
class Vanish : public Damage {};

TEST_F(Fault, FullDiskDuringARewriteEndsTheRunAndKeepsTheImages) {
  Database({Record("Alpha Quest", alpha_, "U"), Record("Gamma", gamma_, "E")});
  // One byte to change in each of the two images that -ips is given.
  WriteFile(home_ / "fixfiles" / (DataCrc(unknown_) + ".ips"),
            std::string("PATCH\x00\x00\x64\x00\x01p", 11) + "EOF");
  WriteFile(home_ / "fixfiles" / (DataCrc(other_) + ".ips"),
            std::string("PATCH\x00\x00\x64\x00\x01p", 11) + "EOF");
  struct Case {
    const char* option;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {"-rep", Wrong(alpha_), Wrong(gamma_)},
      {"-res", Doubled(unknown_), Doubled(other_)},
      {"-ips", unknown_, other_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    auto disk = Disk(std::string("disk") + c.option, "512k");
    if (!disk->mounted()) {
      continue;
    }
    WriteFile(disk->path() / "a.nes", c.first);
    WriteFile(disk->path() / "b.nes", c.second);
    ASSERT_TRUE(disk->FillLeaving(4096));
    RunResult r = RunIn(disk->path(), {c.option});
    EXPECT_EQ(2, r.exit_code);
    // The report names the image, the first one, and the error.
    EXPECT_EQ("kelvap: I/O error on " + (disk->path() / "a.nes").generic_string() + ": " +
                  std::strerror(ENOSPC) + "\n",
              r.err);
    EXPECT_EQ((Files{"a.nes", "b.nes", "filler"}), FilesUnder(disk->path()));
    EXPECT_EQ(Digest(c.first), Digest(ReadFile(disk->path() / "a.nes")));
    EXPECT_EQ(Digest(c.second), Digest(ReadFile(disk->path() / "b.nes")));
  }
}

TEST_F(Fault, FullDiskUnderTheSortDirectoriesKeepsEverySource) {
  auto disk = Disk("sorted", "256k");
  Config({"DIR_BASE = " + disk->path().generic_string()});
  std::vector<std::string> images;
  for (int i = 0; i < 4; ++i) {
    images.push_back(MakeImage({.seed = 10u + static_cast<std::uint32_t>(i)}));
    File("u" + std::to_string(i) + ".nes", images.back());
  }
  // Room for one image and a half.
  ASSERT_TRUE(disk->FillLeaving(36 * 1024));
  RunResult r = Run({"-sort", "-log"}, 1);

  // Each image lies once, whole: sorted onto the disk, or still where it was.
  int left = 0;
  for (std::size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string name = "u" + std::to_string(i) + ".nes";
    const bool here = fs::exists(start_ / name);
    const bool sorted = fs::exists(disk->path() / "Unknown" / name);
    EXPECT_NE(here, sorted);
    EXPECT_EQ(Digest(images[i]),
              Digest(ReadFile((here ? start_ : disk->path() / "Unknown") / name)));
    left += here ? 1 : 0;
  }
  Files on_disk = FilesUnder(disk->path());
  EXPECT_EQ(images.size() - static_cast<std::size_t>(left) + 1, on_disk.size());  // no part-copy
  EXPECT_GE(left, 1);
  EXPECT_LT(left, 4);
  EXPECT_TRUE(
      HasLine(r.out, "Unable to sort " + std::to_string(left) + " ROM" + (left == 1 ? "" : "s")))
      << r.out;
  EXPECT_EQ(left, Count(ReadFile(start_ / "kelvap.log"), "Unable to move "));
}

TEST_F(Fault, BackupDirectoryOnAFullDiskLeavesTheBackupBesideTheImage) {
  auto disk = Disk("sorted", "256k");
  Config({"DIR_BASE = " + disk->path().generic_string()});
  Database({Record("Gamma", gamma_, "E")});
  File("Gamma.nes", Wrong(gamma_));
  ASSERT_TRUE(disk->FillLeaving(4096));
  const std::string not_moved = "Unable to move Gamma.bak to " + disk->path().generic_string() +
                                "/Backup/, it stays in " + start_.generic_string();
  RunResult r = Run({"-rep"}, 1);
  EXPECT_EQ((Files{"Gamma.bak", "Gamma.nes"}), FilesUnder(start_));
  EXPECT_EQ(Digest(gamma_), Digest(ReadFile(start_ / "Gamma.nes")));
  EXPECT_EQ(Digest(Wrong(gamma_)), Digest(ReadFile(start_ / "Gamma.bak")));
  EXPECT_EQ((Files{"filler"}), FilesUnder(disk->path()));
  EXPECT_TRUE(HasLine(r.out, "1 ROM repaired")) << r.out;
  EXPECT_TRUE(HasLine(r.out, not_moved)) << r.out;

  // The next rewrite of the image would need the backup name: it is refused, and the only
  // backup stays.
  const std::string again = Wrong(Doubled(gamma_));
  File("Gamma.nes", again);
  r = Run({"-res", "-rep", "-i", "-log"}, 1);
  EXPECT_EQ((Files{"Gamma.bak", "Gamma.nes", "kelvap.log"}), FilesUnder(start_));
  EXPECT_EQ(Digest(again), Digest(ReadFile(start_ / "Gamma.nes")));
  EXPECT_EQ(Digest(Wrong(gamma_)), Digest(ReadFile(start_ / "Gamma.bak")));
  EXPECT_TRUE(HasLine(r.out, not_moved)) << r.out;
  const std::string log = ReadFile(start_ / "kelvap.log");
  EXPECT_EQ(1, Count(log, "Unable to resize " + start_.generic_string() + "/Gamma.nes: its backup"))
      << log;
  EXPECT_EQ(1, Count(log, "Unable to move Gamma.bak from ")) << log;
}

TEST_F(Fault, ReadOnlyFileSystemChangesNothing) {
  Database({Record("Gamma", gamma_, "E")});
  auto disk = Disk("ro", "256k");
  const fs::path dir = disk->path();
  WriteFile(dir / "g.nes", Wrong(gamma_));  // wrong name and header
  WriteFile(dir / "u.nes", unknown_);
  ASSERT_TRUE(disk->RemountReadOnly());
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
  };
  const std::string gamma_db = Row("  ", "Gamma", "   0 H...   16kB    8kB");
  const Case cases[] = {
      {{"-rep"}, {gamma_db + " Can't Repair mirroring"}},
      {{"-ren", "-i"}, {gamma_db + " Can't Rename mirroring", "Unable to rename 1 ROM"}},
      {{"-sort"}, {"Unable to sort 2 ROMs"}},
      {{"-rep", "-sort"}, {"Unable to sort 2 ROMs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    RunResult r = RunIn(dir, c.args);
    // Every failure is one line on standard error with the system's reason.
    EXPECT_EQ(1, r.exit_code) << r.err;
    EXPECT_EQ(0u, r.err.find("kelvap: Unable to ")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(": Read-only file system\n")) << r.err;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(HasLine(r.out, line)) << r.out;
    }
    // Nothing could be moved into the repair directory, so it is not listed.
    EXPECT_EQ(std::string::npos, r.out.find("/Repair/")) << r.out;
    EXPECT_EQ((Files{"g.nes", "u.nes"}), FilesUnder(dir));
    EXPECT_EQ(Digest(Wrong(gamma_)), Digest(ReadFile(dir / "g.nes")));
    EXPECT_EQ(Digest(unknown_), Digest(ReadFile(dir / "u.nes")));
  }
}

TEST_F(Fault, ReadOnlySortDirectoriesKeepTheSources) {
  Database({Record("Gamma", gamma_, "E")});
  auto disk = Disk("ro", "256k");
  fs::create_directories(disk->path() / "Europe");  // one move gets as far as the copy
  ASSERT_TRUE(disk->RemountReadOnly());
  Config({"DIR_BASE = " + disk->path().generic_string()});
  File("Gamma.nes", gamma_);
  File("u.nes", unknown_);
  RunResult r = Run({"-sort", "-log"}, 1);
  EXPECT_TRUE(HasLine(r.out, "Unable to sort 2 ROMs")) << r.out;
  EXPECT_EQ((Files{"Gamma.nes", "kelvap.log", "u.nes"}), FilesUnder(start_));
  EXPECT_EQ(Digest(gamma_), Digest(ReadFile(start_ / "Gamma.nes")));
  EXPECT_EQ(Digest(unknown_), Digest(ReadFile(start_ / "u.nes")));
  EXPECT_EQ(2, Count(ReadFile(start_ / "kelvap.log"), "Unable to move "));
}

TEST_F(Vanish, ImageGoneBeforeItsTurnIsPassedOver) {
  if (OnWindows()) {
    GTEST_SKIP() << "symbolic links: Wine cannot make them, Windows only with a privilege";
  }
  Database({Record("Alpha Quest", alpha_, "U"), Record("Gamma", gamma_, "E")});
  File("a.nes", alpha_);
  File("c.nes", Wrong(gamma_));
  // Names are collected before the images are processed: one deleted in between is a name
  // that leads nowhere, as this link does.
  fs::create_symlink(start_ / "nowhere.nes", start_ / "b gone.nes");
  RunResult r = Run({"-rep", "-ren", "-sort", "-log"});
  EXPECT_EQ(std::string::npos, r.out.find("b gone")) << r.out;
  EXPECT_TRUE(HasLine(r.out, "2 ROMs found")) << r.out;
  EXPECT_TRUE(fs::is_symlink(start_ / "b gone.nes"));
  EXPECT_FALSE(fs::exists(start_ / "kelvap.log"));
  EXPECT_EQ(
      (Files{"Backup/c.bak", "Europe/Gamma.nes", "North America/Alpha Quest.nes", "b gone.nes"}),
      FilesUnder(start_));
  EXPECT_EQ(Digest(gamma_), Digest(ReadFile(start_ / "Europe/Gamma.nes")));
}

TEST_F(Vanish, SpecialFilesNamedLikeImagesArePassedOver) {
  // Opening a FIFO waits for a writer, and /dev/zero never ends: neither may hold up a run.
  if (OnWindows()) {
    GTEST_SKIP() << "FIFOs and /dev/zero: POSIX only";
  }
  ASSERT_TRUE(MakeFifo(start_ / "fifo.nes"));
  fs::create_symlink("/dev/zero", start_ / "zero.nes");
  File("a.nes", alpha_);
  RunResult r = Run({"-c", "-rep", "-res", "-sort"});
  EXPECT_TRUE(HasLine(r.out, "1 ROM found")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("fifo")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("zero")) << r.out;
  EXPECT_EQ((Files{"Unknown/a.nes", "fifo.nes", "zero.nes"}), FilesUnder(start_));
}

TEST_F(Vanish, ImagesDeletedWhileTheRunIsUnderWay) {
  constexpr int kImages = 300;
  std::vector<std::string> good;
  std::vector<std::string> records;
  for (int i = 0; i < kImages; ++i) {
    good.push_back(MakeImage({.prg = 1, .chr = 0, .seed = 100u + static_cast<std::uint32_t>(i)}));
    const std::string name = "img" + std::to_string(1000 + i);
    records.push_back(Record(name, good.back(), "U"));
    File(name + ".nes", Wrong(good.back()));
  }
  Database(records);
  // Another process deletes every third image, from the last one down, once the run has
  // begun; the two meet somewhere in the middle.
  std::set<int> doomed;
  for (int i = kImages - 1; i >= 0; i -= 3) {
    doomed.insert(i);
  }
  std::atomic<bool> done{false};
  std::thread racer([&] {
    while (!done && !fs::exists(start_ / "Backup")) {
      std::this_thread::yield();
    }
    for (auto it = doomed.rbegin(); it != doomed.rend() && !done; ++it) {
      std::error_code ec;
      fs::remove(start_ / ("img" + std::to_string(1000 + *it) + ".nes"), ec);
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  // An image deleted in the middle of its repair could not be repaired: exit code 1 then.
  RunResult r = RunKelvap({"-rep"}, start_, home_);
  EXPECT_LE(r.exit_code, 1) << r.err;
  done = true;
  racer.join();

  for (int i = 0; i < kImages; ++i) {
    SCOPED_TRACE(i);
    const std::string base = "img" + std::to_string(1000 + i);
    const fs::path image = start_ / (base + ".nes");
    const fs::path backup = start_ / "Backup" / (base + ".bak");
    const fs::path beside = start_ / (base + ".bak");
    EXPECT_FALSE(fs::exists(beside));
    if (doomed.count(i) == 0) {
      EXPECT_EQ(Digest(good[i]), Digest(ReadFile(image)));
      EXPECT_EQ(Digest(Wrong(good[i])), Digest(ReadFile(backup)));
      continue;
    }
    // Deleted before, during or after its repair: whatever is left is whole.
    if (fs::exists(image)) {
      const std::string now = Digest(ReadFile(image));
      EXPECT_TRUE(now == Digest(good[i]) || now == Digest(Wrong(good[i]))) << now;
    }
    if (fs::exists(backup)) {
      EXPECT_EQ(Digest(Wrong(good[i])), Digest(ReadFile(backup)));
    }
  }
  for (const std::string& rel : FilesUnder(start_)) {
    EXPECT_EQ(std::string::npos, rel.find(".kelvap-")) << rel;
  }
}

}  // namespace
}  // namespace kelvap::test
