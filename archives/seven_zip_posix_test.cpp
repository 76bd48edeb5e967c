// 7z archives made at run time by the system's 7z, where it is installed.

#include "archives/seven_zip.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap {
namespace {

// The shell's command -v exits 0 only when 7z is on the path, so system returns 0 only then.
bool Have7z() { return std::system("command -v 7z >/dev/null 2>&1") == 0; }

// order holds every visit, including entries that were not wanted or not read; read holds only
// entries delivered with bytes; problems keeps the last problem seen for each name.
struct Visited {
  std::map<std::string, std::string> read;  // name -> bytes
  std::map<std::string, ArchiveProblem> problems;
  std::vector<std::string> order;
};

// With the default filter every entry is wanted. The open is expected to succeed, and the
// archive's problem is returned for the test to check.
ArchiveProblem ReadAll(const std::string& path, Visited& v,
                       const WantEntry& want = [](const SevenZipEntry&) { return true; }) {
  ArchiveProblem problem = ArchiveProblem::kNone;
  EXPECT_EQ(0, ReadSevenZip(path, want,
                            [&v](const SevenZipEntry& e, const std::string* bytes) {
                              v.order.push_back(e.name);
                              v.problems[e.name] = e.problem;
                              if (bytes != nullptr) {
                                v.read[e.name] = *bytes;
                              }
                            },
                            problem));
  return problem;
}

class SevenZipTest : public ::testing::Test {
 protected:
  // Three images with different PRG sizes and seeds give each entry distinct bytes; skipping in
  // SetUp skips the test body too.
  void SetUp() override {
    if (!Have7z()) {
      GTEST_SKIP() << "7z is not installed (Debian: p7zip-full)";
    }
    for (int i = 0; i < 3; ++i) {
      const std::string name = "game" + std::to_string(i) + ".nes";
      images_[name] = test::MakeImage({.prg = i + 1, .chr = 1, .seed = static_cast<std::uint32_t>(i)});
      test::WriteFile(dir_.path() / "in" / name, images_[name]);
    }
  }
  // Makes `archive` from the files in "in" with 7z's `options`.
  std::string Make(const std::string& archive, const std::string& options) {
    const std::string path = (dir_.path() / archive).string();
    // Archiving "." from inside "in" gives entries bare names such as game0.nes, which are the
    // keys of images_. -bd turns off the progress indicator and -y answers yes to any prompt.
    const std::string command = "cd '" + (dir_.path() / "in").string() + "' && 7z a -bd -y " +
                                options + " '" + path + "' . >/dev/null";
    EXPECT_EQ(0, std::system(command.c_str()));
    return path;
  }
  test::TempDir dir_;
  std::map<std::string, std::string> images_;
};

TEST_F(SevenZipTest, ReadsEveryEntryOnceSolidOrNot) {
  // The three option sets are solid at the highest level, non-solid at the fastest, and stored
  // without compression.
  for (const std::string options : {"-ms=on -mx=9", "-ms=off -mx=1", "-m0=copy"}) {
    SCOPED_TRACE(options);
    Visited v;
    // options.size() is 12, 13 and 8 for the three option sets, so each archive gets its own file
    // name.
    EXPECT_EQ(ArchiveProblem::kNone, ReadAll(Make("a" + std::to_string(options.size()) + ".7z", options), v));
    EXPECT_EQ(images_, v.read);
    EXPECT_EQ(3u, v.order.size());
  }
}

TEST_F(SevenZipTest, EntriesNotWantedAreSkipped) {
  Visited v;
  const std::string path = Make("w.7z", "-ms=on");
  EXPECT_EQ(ArchiveProblem::kNone,
            ReadAll(path, v, [](const SevenZipEntry& e) { return e.name == "game2.nes"; }));
  EXPECT_EQ(3u, v.order.size());
  ASSERT_EQ(1u, v.read.size());
  EXPECT_EQ(images_["game2.nes"], v.read["game2.nes"]);
}

TEST_F(SevenZipTest, EncryptedAndDamagedArchivesAreRefused) {
  Visited encrypted;
  // A password without header encryption leaves names and sizes readable, so every entry is
  // visited with kEncrypted; the archive-level result is not checked here.
  const std::string locked = Make("p.7z", "-psecret");
  ReadAll(locked, encrypted);
  EXPECT_TRUE(encrypted.read.empty());
  EXPECT_EQ(3u, encrypted.problems.size());
  for (const auto& [name, problem] : encrypted.problems) {
    EXPECT_EQ(ArchiveProblem::kEncrypted, problem) << name;
  }
  // Cut short: what remains cannot be read whole.
  const std::string whole = test::ReadFile(Make("d.7z", "-ms=on"));
  const std::string cut = (dir_.path() / "cut.7z").string();
  // The first half alone is expected to be reported as kDamaged, with no entry delivered.
  test::WriteFile(cut, whole.substr(0, whole.size() / 2));
  Visited damaged;
  EXPECT_EQ(ArchiveProblem::kDamaged, ReadAll(cut, damaged));
  EXPECT_TRUE(damaged.read.empty());
  const std::string garbage = (dir_.path() / "g.7z").string();
  test::WriteFile(garbage, std::string(1000, 'g'));
  // Bytes that form no 7z archive at all fail at open. Because damaged is reused, only the result
  // is checked.
  EXPECT_EQ(ArchiveProblem::kDamaged, ReadAll(garbage, damaged));
}

// An entry larger than any image ends the pass there, before it is decompressed.
TEST_F(SevenZipTest, AnEntryLargerThanAnyImageEndsThePass) {
  // 96 << 20 is 100663296 zero bytes. They are expected to be refused as kTooLarge both for the
  // entry and for the pass, with no bytes delivered.
  test::WriteFile(dir_.path() / "in" / "huge.bin", std::string(96u << 20, '\0'));
  Visited v;
  EXPECT_EQ(ArchiveProblem::kTooLarge, ReadAll(Make("h.7z", "-ms=on -mx=1"), v));
  EXPECT_EQ(ArchiveProblem::kTooLarge, v.problems["huge.bin"]);
  EXPECT_EQ(0u, v.read.count("huge.bin"));
}

}  // namespace
}  // namespace kelvap
