/*
 * Checks the path rules of the POSIX and Windows styles against tables of cases. NormalPath must
 * join a path onto a working directory and resolve dots, doubled separators, drive letters, UNC
 * shares and "\\?\" prefixes. ParentPath, LastName, IsRootPath and ChildPath must agree with one
 * another. SameName, IsAtOrBelow and PathOrder must ignore letter case on Windows only.
 */
#include "files/path_style.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvap {
namespace {

constexpr PathStyle kPosix = PathStyle::kPosix;
constexpr PathStyle kWindows = PathStyle::kWindows;

TEST(PathStyle, NormalForms) {
  struct Case {
    PathStyle style;
    std::string cwd;
    std::string path;
    std::string normal;
  };
  // On POSIX a backslash is an ordinary character. On Windows both slashes separate, the drive
  // letter comes out upper-case, and ".." never climbs above a drive root or a share. A
  // drive-relative "c:x.nes" resolves against the working directory when it names that directory's
  // drive, and against the drive's root when it names another.
  const Case cases[] = {
      {kPosix, "/home/u/", "roms/../x.nes", "/home/u/x.nes"},
      {kPosix, "/home/u", "/a//b/./c/", "/a/b/c"},
      {kPosix, "/", "..", "/"},
      {kPosix, "/home/u/", "a\\b", "/home/u/a\\b"},  // a name of its own on POSIX
      {kWindows, "C:\\Users\\u\\", "roms\\x.nes", "C:\\Users\\u\\roms\\x.nes"},
      {kWindows, "C:\\Users\\u", "roms/sub/../x.nes", "C:\\Users\\u\\roms\\x.nes"},
      {kWindows, "C:\\Users\\u\\", "c:/Games\\x.nes", "C:\\Games\\x.nes"},
      {kWindows, "C:\\Users\\u\\", "\\Games", "C:\\Games"},
      {kWindows, "D:\\work\\", "/Games/", "D:\\Games"},
      {kWindows, "C:\\Users\\u\\", "c:x.nes", "C:\\Users\\u\\x.nes"},  // the drive's own directory
      {kWindows, "C:\\Users\\u\\", "d:x.nes", "D:\\x.nes"},  // another drive: from its root
      {kWindows, "C:\\Users\\u\\", "d:", "D:\\"},
      {kWindows, "C:\\", "..\\..", "C:\\"},
      {kWindows, "C:\\", "\\\\server\\share\\roms\\x.nes", "\\\\server\\share\\roms\\x.nes"},
      {kWindows, "C:\\", "//server/share/roms/../x.nes", "\\\\server\\share\\x.nes"},
      {kWindows, "\\\\server\\share\\", "roms", "\\\\server\\share\\roms"},
      {kWindows, "\\\\server\\share\\roms\\", "..\\..\\..", "\\\\server\\share\\"},
      {kWindows, "\\\\server\\share\\", "\\x", "\\\\server\\share\\x"},
      {kWindows, "C:\\", "\\\\?\\D:\\long\\x.nes", "D:\\long\\x.nes"},
      {kWindows, "C:\\", "\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\x"},
  };
  for (const Case& c : cases) {
    // The working directory and the path are streamed into the failure message, which tells which
    // table row failed.
    EXPECT_EQ(c.normal, NormalPath(c.style, c.cwd, c.path)) << c.cwd << " + " << c.path;
  }
}

TEST(PathStyle, ParentsChildrenAndRoots) {
  struct Case {
    PathStyle style;
    std::string path;
    std::string parent;
    std::string name;
    bool root;
  };
  const Case cases[] = {
      {kPosix, "/", "/", "", true},
      {kPosix, "/a", "/", "a", false},
      {kPosix, "/a/b", "/a", "b", false},
      {kWindows, "C:\\", "C:\\", "", true},
      {kWindows, "C:\\a", "C:\\", "a", false},
      {kWindows, "C:\\a\\b", "C:\\a", "b", false},
      {kWindows, "\\\\srv\\share\\", "\\\\srv\\share\\", "", true},
      {kWindows, "\\\\srv\\share\\a", "\\\\srv\\share\\", "a", false},
  };
  // Each row is checked in both directions: the path is split into parent and name, and for a
  // non-root path ChildPath must rebuild it exactly.
  for (const Case& c : cases) {
    EXPECT_EQ(c.parent, ParentPath(c.style, c.path)) << c.path;
    EXPECT_EQ(c.name, LastName(c.style, c.path)) << c.path;
    EXPECT_EQ(c.root, IsRootPath(c.style, c.path)) << c.path;
    // Roots are skipped because their name is empty and their parent is the root itself, so there
    // is nothing to join.
    if (!c.root) {
      EXPECT_EQ(c.path, ChildPath(c.style, c.parent, c.name)) << c.path;
    }
  }
}

TEST(PathStyle, LetterCaseCountsOnPosixOnly) {
  EXPECT_FALSE(SameName(kPosix, "Game.nes", "GAME.nes"));
  EXPECT_TRUE(SameName(kWindows, "Game.nes", "GAME.nes"));
  EXPECT_TRUE(SameName(kWindows, "\xc3\xa9t\xc3\xa9.nes", "\xc3\x89T\xc3\x89.NES"));  // été
  EXPECT_FALSE(SameName(kWindows, "Game.nes", "Game.nez"));
  // IsAtOrBelow compares whole components, so "Roms2" is not below "Roms", while "/" contains
  // every POSIX path.
  EXPECT_TRUE(IsAtOrBelow(kWindows, "C:\\Roms\\Sorted\\x.nes", "c:\\ROMS"));
  EXPECT_FALSE(IsAtOrBelow(kWindows, "C:\\Roms2\\x.nes", "C:\\Roms"));
  EXPECT_FALSE(IsAtOrBelow(kPosix, "/Roms/x.nes", "/roms"));
  EXPECT_TRUE(IsAtOrBelow(kPosix, "/roms/x.nes", "/"));
  // PathOrder must be a strict weak ordering. On Windows neither case variant orders before the
  // other, so the two are equivalent. On POSIX bytes compare, and 'C' (0x43) comes before 'c'
  // (0x63).
  const PathOrder order{kWindows};
  EXPECT_FALSE(order("C:\\a", "c:\\A"));
  EXPECT_FALSE(order("c:\\A", "C:\\a"));
  EXPECT_TRUE(PathOrder{kPosix}("C:\\a", "c:\\A"));
}

}  // namespace
}  // namespace kelvap
