/*
 * Tests for the path list and its helpers. Most tests run on the real file system inside a fresh
 * temporary directory that becomes the current directory, so relative patterns resolve there. One
 * test runs on an in-memory file system. PathArray's walk is checked for order, depth and which
 * directories it lists; MatchPattern for wildcards and case; SplitPath and DirOf for path forms;
 * and CollectFiles, CountFiles and FileSizeOf for which entries they count or read.
 */
#include "files/path_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/file_system.hpp"
#include "files/memory_file_system.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::Native;
using test::NativeAbsolute;
using test::TempDir;
using test::WriteFile;

// Reads entries 1 to Count through the one-based Get, so a whole list can be compared in one
// expectation.
std::vector<std::string> Entries(const PathArray& list) {
  std::vector<std::string> out;
  for (int i = 1; i <= list.Count(); ++i) {
    out.push_back(list.Get(i));
  }
  return out;
}

// Enters a fresh temporary directory and returns to the previous one afterwards.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous directory is saved before the change so TearDown can restore it; otherwise
    // later tests in the process would resolve paths inside a deleted temporary directory.
    previous_ = test::fs::current_path();
    test::fs::current_path(root());
  }
  void TearDown() override { test::fs::current_path(previous_); }

  // The temporary directory, ending in the separator.
  std::string root() const { return temp_.path().string() + Native("/"); }
  // Writes one byte, which gives a normal, non-empty file at the relative path.
  void Touch(const std::string& relative) const { WriteFile(temp_.Make(relative), "x"); }
  void MakeDir(const std::string& relative) const {
    test::fs::create_directories(temp_.path() / relative);
  }

 private:
  TempDir temp_;
  test::fs::path previous_;
};

TEST(MatchPattern, WildcardsAndCase) {
  struct Case {
    const char* why;
    const char* pattern;
    const char* name;
    bool match;
  };
  // Case tracing. "a*b*c" against "aXbYbZc" matches 'a', then the last "*" keeps moving forward
  // until "b" and then "c" line up. Only A to Z are folded, so two different high bytes never
  // match. An empty pattern fails at once on a non-empty name, because no "*" was seen.
  const Case cases[] = {
      {"extension pattern", "*.nes", "Game.nes", true},
      {"letters ignore case", "*.nes", "GAME.NES", true},
      {"pattern case ignored too", "*.NES", "game.nes", true},
      {"other extension", "*.nes", "Game.bak", false},
      {"extension must end the name", "*.nes", "Game.nes.bak", false},
      {"star matches an empty run", "*.nes", ".nes", true},
      {"star-dot-star matches a name without a period", "*.*", "README", true},
      {"star-dot-star matches any name", "*.*", "a.b.c", true},
      {"lone star", "*", "anything at all", true},
      {"question mark is one character", "?.nes", "a.nes", true},
      {"question mark is not zero characters", "?.nes", ".nes", false},
      {"question mark is not two characters", "?.nes", "ab.nes", false},
      {"literal name", "Game (U).nes", "game (u).NES", true},
      {"literal is not a prefix", "Game", "Games", false},
      {"star in the middle backtracks", "a*b*c", "aXbYbZc", true},
      {"star in the middle needs the tail", "a*b*c", "aXbYbZ", false},
      {"dot is literal elsewhere", "a.*", "abc", false},
      {"non-ASCII bytes compared exactly", "\xc9*", "\xe9t\xe9", false},
      {"empty pattern matches nothing", "", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.match, MatchPattern(c.pattern, c.name));
  }
}

// A path and base given to SplitPath, and the directory and name expected.
struct SplitCase {
  const char* why;
  std::string path;
  std::string base;
  std::string dir;
  std::string name;
};

TEST_F(InTempDir, SplitPathForms) {
  const std::string cwd = ActiveFileSystem().CurrentDir();
  // cwd ends in a separator, so the first parent_path only drops that empty last name and the
  // second reaches the real parent.
  const std::string parent = test::fs::path(cwd).parent_path().parent_path().string();
  using Case = SplitCase;
  // A path beginning with "." ignores the base, so "../roms" resolves from the current directory's
  // parent, not from "/data/".
  const Case cases[] = {
      {"relative path taken against the base", "roms/*.nes", "/data/", "/data/roms/", "*.nes"},
      {"base without a separator gets one", "roms/*.nes", "/data", "/data/roms/", "*.nes"},
      {"absolute directory, empty name", "/x/", "/data/", "/x/", ""},
      {"empty path is the current directory", "", "/data/", cwd, ""},
      {"empty path, empty base", "", "", cwd, ""},
      {"relative path without base", "roms/", "", cwd + Native("roms/"), ""},
      {"dot path is never taken against the base", "./a.nes", "/data/", cwd, "a.nes"},
      {"dot-dot path from the current directory", "../roms/*.nes", "/data/",
       parent + Native("/roms/"), "*.nes"},
      {"dot and dot-dot resolved", "/a/./b/../c/*.nes", "", "/a/c/", "*.nes"},
      {"repeated separators", "/a//b/x", "", "/a/b/", "x"},
      {"root", "/", "", "/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Wine reads a path beginning with "/" as one of the host's: "\\" roots it on the drive.
    const SplitResult split = SplitPath(Native(c.path), Native(c.base));
    EXPECT_EQ(NativeAbsolute(c.dir), split.dir);
    EXPECT_EQ(c.name, split.name);
    EXPECT_EQ(NativeAbsolute(c.dir), DirOf(Native(c.path), Native(c.base)));
  }
}

// The forms a Windows user types: drive letters, both separators, shares, a path on the
// current drive's root, and a drive-relative path, which never takes the base.
TEST_F(InTempDir, SplitPathWindowsForms) {
  if (!test::OnWindows()) {
    GTEST_SKIP() << "Windows path forms";
  }
  const std::string cwd =
      ActiveFileSystem().CurrentDir();  // on drive C: under Wine's temporary directory
  // The current drive, such as "C:", taken from the first two characters of the current directory.
  const std::string drive = cwd.substr(0, 2);
  using Case = SplitCase;
  // "\roms\" starts with a separator, so the base is not applied and the path lands on the current
  // drive. The drive-relative form continues from the current directory of that drive.
  const Case cases[] = {
      {"drive and backslashes", "C:\\roms\\", "", "C:\\roms\\", ""},
      {"drive and slashes", "C:/roms/*.nes", "", "C:\\roms\\", "*.nes"},
      {"mixed separators against a base", "roms\\sub/*.nes", "D:\\data\\", "D:\\data\\roms\\sub\\",
       "*.nes"},
      {"share", "\\\\server\\share\\*.nes", "D:\\data\\", "\\\\server\\share\\", "*.nes"},
      {"root of the current drive", "\\roms\\", "D:\\data\\", drive + "\\roms\\", ""},
      {"drive-relative: the drive's current directory", drive + "roms\\*.nes", "D:\\data\\",
       cwd + "roms\\", "*.nes"},
      {"lower-case drive letter", "c:\\roms\\x.nes", "", "c:\\roms\\", "x.nes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const SplitResult split = SplitPath(c.path, c.base);
    EXPECT_EQ(c.dir, split.dir);
    EXPECT_EQ(c.name, split.name);
  }
}

TEST_F(InTempDir, SubdirectoryEntriesComeBeforeTheirParentPreOrder) {
  Touch("a.nes");
  Touch("one/b.nes");
  Touch("one/two/c.nes");
  PathArray list;
  // The subdirectories' entries are appended during the walk. The root's own entry comes last, and
  // only because it holds a.nes.
  list.Add(root(), "*.nes", Walk::kSubDirs, 6);
  EXPECT_EQ((std::vector<std::string>{root() + Native("one/*.nes"),
                                      root() + Native("one/two/*.nes"), root() + "*.nes"}),
            Entries(list));
}

// Subdirectories are walked in name order, not in the order a file system lists them (the
// in-memory one lists in byte order, where capitals come before "_" and small letters).
TEST(PathArray, SubdirectoriesWalkedInNameOrder) {
  if (test::OnWindows()) {
    GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
  }
  MemoryFileSystem files;
  // Byte order would list "B", then "_x", then "a". Folded, '_' (0x5F) is below 'a' and 'b', and
  // "y" sorts before "Z". Every directory holds g.nes, so every one is listed. "/c/" itself holds
  // no file and others were appended, so it gets no entry.
  for (const char* dir : {"B", "_x", "a", "a/Z", "a/y"}) {
    files.AddFile(std::string("/c/") + dir + "/g.nes", "");
  }
  ScopedFileSystem active(files);
  PathArray list;
  list.Add("/c/", "*.nes", Walk::kSubDirs, 6);
  EXPECT_EQ((std::vector<std::string>{"/c/_x/*.nes", "/c/a/*.nes", "/c/a/y/*.nes", "/c/a/Z/*.nes",
                                      "/c/B/*.nes"}),
            Entries(list));
}

TEST_F(InTempDir, RecursionStopsBelowTheDepthLimit) {
  std::string six = "1/2/3/4/5/6/";
  Touch(six + "six.nes");
  Touch(six + "7/seven.nes");
  PathArray list;
  // Depth 6 lets AddSubDirs descend through 1 to 6. The call for 6's subdirectories has depth 0
  // and returns, so 7 is never read. The root gets no entry: it holds no match, and entries were
  // appended below it.
  list.Add(root(), "*.nes", Walk::kSubDirs, 6);
  EXPECT_EQ(std::vector<std::string>{root() + Native(six) + "*.nes"}, Entries(list));
}

TEST_F(InTempDir, RecursionListsOnlyDirectoriesHoldingAMatchingNormalFile) {
  Touch("roms/only/a.nes");
  Touch("roms/other/a.bak");
  // A dot-prefixed file is expected to be left out, like a hidden one. The ".secret" directory is
  // never walked, "dir.nes" is a directory and so not a normal file, and "roms/" itself is not
  // listed because "only" was.
  Touch("roms/hidden/.a.nes");
  Touch("roms/.secret/a.nes");
  MakeDir("roms/dir.nes");  // a directory whose name matches is not a file
  MakeDir("roms/empty");
  PathArray list;
  list.Add(root() + Native("roms/"), "*.nes", Walk::kSubDirs, 6);
  EXPECT_EQ(std::vector<std::string>{root() + Native("roms/only/*.nes")}, Entries(list));
}

TEST_F(InTempDir, WithoutRecursionADirectoryIsAlwaysListed) {
  MakeDir("empty");
  PathArray list;
  // Without the walk, the entry is appended before any directory is read, so a missing directory
  // is listed too.
  list.Add(root() + Native("missing/"), "*.nes", Walk::kThisDir, 6);
  list.Add(root() + Native("empty/"), "*.nes", Walk::kThisDir, 6);
  // "empty" has no trailing separator, and Add supplies one before appending the pattern.
  list.Add(root() + "empty", "*.*", Walk::kThisDir, 20);  // separator supplied
  EXPECT_EQ(
      (std::vector<std::string>{root() + Native("missing/*.nes"), root() + Native("empty/*.nes"),
                                root() + Native("empty/*.*")}),
      Entries(list));
  // Indexes 0 and 4 lie outside 1 to 3, so Get returns an empty string.
  EXPECT_EQ("", list.Get(0));
  EXPECT_EQ("", list.Get(4));
}

TEST(PathArray, GrowsPastFourThousandEntries) {
  PathArray list;
  for (int i = 1; i <= 4001; ++i) {
    // With kThisDir, Add never reads these missing directories, and each call appends exactly one
    // entry.
    list.Add("/no/such/dir" + std::to_string(i) + "/", "*.nes", Walk::kThisDir, 6);
  }
  ASSERT_EQ(4001, list.Count());
  EXPECT_EQ("/no/such/dir4001/*.nes", list.Get(4001));
}

TEST_F(InTempDir, CollectFilesTakesNormalMatchingFilesOnly) {
  Touch("Game.NES");
  Touch("other.nes");
  Touch("notes.txt");
  Touch(".hidden.nes");
  MakeDir("folder.nes");
  // CollectFiles keeps the file system's order, so the names are sorted before comparing.
  // "Game.NES" matches through case folding; the hidden file and the "folder.nes" directory do
  // not.
  std::vector<std::string> names = CollectFiles("*.nes");
  std::sort(names.begin(), names.end());
  EXPECT_EQ((std::vector<std::string>{"Game.NES", "other.nes"}), names);
  EXPECT_TRUE(CollectFiles("*.sav").empty());
}

TEST_F(InTempDir, CollectFilesKeepsEveryNameOfALargeDirectory) {
  for (int i = 0; i < 4100; ++i) {
    Touch("g" + std::to_string(i) + ".nes");
  }
  std::vector<std::string> names = CollectFiles("*.nes");
  ASSERT_EQ(4100u, names.size());
  std::sort(names.begin(), names.end());
  // After sorting, no two neighbours may be equal. Together with the size check, this shows all
  // 4100 distinct names were kept.
  EXPECT_EQ(names.end(), std::adjacent_find(names.begin(), names.end()));
}

TEST_F(InTempDir, CountFilesCountsEveryKindOfEntry) {
  Touch("fix/0123abcd.ips");
  Touch("fix/.hidden.ips");
  Touch("fix/readme.txt");
  MakeDir("fix/dir.ips");
  // CountFiles takes every kind of entry: 0123abcd.ips, .hidden.ips and the directory dir.ips make
  // 3; readme.txt does not match.
  EXPECT_EQ(3, CountFiles(root() + "fix/*.ips"));
  EXPECT_EQ(3, CountFiles("fix/*.IPS"));
  // The root holds only the directory "fix", and "*.*" matches any name.
  EXPECT_EQ(1, CountFiles("*.*"));  // the directory "fix" itself
  EXPECT_EQ(0, CountFiles(root() + "missing/*.ips"));
}

TEST_F(InTempDir, FileSizeOfReportsBytesOrMinusOne) {
  WriteFile(root() + "image.nes", std::string(40976, '\0'));
  Touch("dir/x");
  EXPECT_EQ(40976, FileSizeOf("image.nes"));
  EXPECT_EQ(-1, FileSizeOf("missing.nes"));
  // Opening a directory for reading is expected to fail, so FileSizeOf gives -1 for it as well.
  EXPECT_EQ(-1, FileSizeOf("dir"));
}

}  // namespace
}  // namespace kelvap
