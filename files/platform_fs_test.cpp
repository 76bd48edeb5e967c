/*
 * Exercises ActiveFileSystem on real files in temporary directories. The areas covered are the
 * no-replace rename, file identity, read-only handling, absolute and canonical paths, the
 * CanonicalDirs cache and directory listing. Tests that need symbolic links or POSIX mode bits
 * skip themselves on Windows.
 */
#include "files/platform_fs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "files/canonical_dirs.hpp"
#include "files/file_system.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::Native;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = test::fs;

TEST(RenameNoReplace, MovesToAFreeName) {
  TempDir temp;
  const fs::path from = temp.path() / "a.nes";
  const fs::path to = temp.path() / "sub" / "b.nes";
  WriteFile(from, "image");
  // The rename does not create directories, so the target's directory is made first.
  fs::create_directories(to.parent_path());
  EXPECT_EQ(0, ActiveFileSystem().RenameNoReplace(from.string(), to.string()));
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ("image", ReadFile(to));
}

TEST(RenameNoReplace, NeverReplacesAnExistingFile) {
  TempDir temp;
  const fs::path from = temp.path() / "a.nes";
  const fs::path to = temp.path() / "b.nes";
  WriteFile(from, "new");
  WriteFile(to, "old");
  // The existing target must be refused with EEXIST, and both files must keep their content.
  EXPECT_EQ(EEXIST, ActiveFileSystem().RenameNoReplace(from.string(), to.string()));
  EXPECT_EQ("new", ReadFile(from));
  EXPECT_EQ("old", ReadFile(to));
}

TEST(RenameNoReplace, ReportsAMissingSource) {
  TempDir temp;
  // A missing source must yield ENOENT rather than a fallback's error.
  EXPECT_EQ(ENOENT, ActiveFileSystem().RenameNoReplace((temp.path() / "none").string(),
                                                       (temp.path() / "other").string()));
}

// Two files are never one (a C runtime's stat gives every file on Windows inode 0); two names
// of one file are.
TEST(IdentityOf, TellsFilesApartAndKnowsASecondName) {
  TempDir temp;
  const std::string a = (temp.path() / "a.nes").string();
  const std::string b = (temp.path() / "b.nes").string();
  WriteFile(a, "same");
  WriteFile(b, "same");
  ASSERT_TRUE(ActiveFileSystem().IdentityOf(a).has_value());
  EXPECT_NE(ActiveFileSystem().IdentityOf(a), ActiveFileSystem().IdentityOf(b));
  EXPECT_NE(ActiveFileSystem().EntryIdentityOf(a), ActiveFileSystem().EntryIdentityOf(b));
  // A hard link is a second name of the same file, so its identity must equal the original's.
  ASSERT_EQ(0, ActiveFileSystem().HardLink(a, (temp.path() / "c.nes").string()));
  EXPECT_EQ(ActiveFileSystem().IdentityOf(a),
            ActiveFileSystem().IdentityOf((temp.path() / "c.nes").string()));
  EXPECT_FALSE(ActiveFileSystem().IdentityOf((temp.path() / "none").string()).has_value());
}

TEST(ClearReadOnly, ClearsTheReadOnlyAttribute) {
  TempDir temp;
  const fs::path file = temp.path() / "a.nes";
  WriteFile(file, "x");
  // Removing every write bit leaves the owner write bit clear, which is what IsReadOnly tests.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_EQ(true, ActiveFileSystem().IsReadOnly(file.string()));
  EXPECT_TRUE(ActiveFileSystem().ClearReadOnly(file.string()));
  EXPECT_EQ(false, ActiveFileSystem().IsReadOnly(file.string()));
  // std::filesystem confirms the write bit independently of IsReadOnly.
  EXPECT_NE(fs::perms::none, fs::status(file).permissions() & fs::perms::owner_write);
}

TEST(ClearReadOnly, AddsOwnerWriteAndKeepsOtherBits) {
  if (test::OnWindows()) {
    GTEST_SKIP() << "mode bits: Windows has only the read-only attribute";
  }
  TempDir temp;
  const std::string file = (temp.path() / "a.nes").string();
  WriteFile(file, "x");
  struct Case {
    const char* why;
    mode_t before;
    mode_t after;
  };
  // In each row, after equals before with 0200 added. For example 0444 becomes 0644, and the
  // set-group-id bit in 02460 survives.
  const Case cases[] = {
      {"read-only for all", 0444, 0644},
      {"executable bits kept", 0555, 0755},
      {"group write and set-group-id kept", 02460, 02660},
      {"already writable", 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(0, ::chmod(file.c_str(), c.before));
    // A file is read-only exactly when 0200 is absent. In 02460 only group write is set, so it
    // still counts as read-only.
    EXPECT_EQ((c.before & S_IWUSR) == 0, ActiveFileSystem().IsReadOnly(file));
    EXPECT_TRUE(ActiveFileSystem().ClearReadOnly(file));
    struct stat st {};
    ASSERT_EQ(0, ::stat(file.c_str(), &st));
    EXPECT_EQ(c.after, st.st_mode & 07777);
    EXPECT_EQ(false, ActiveFileSystem().IsReadOnly(file));
  }
  // A missing file makes ClearReadOnly return false and IsReadOnly return nothing.
  EXPECT_FALSE(ActiveFileSystem().ClearReadOnly((temp.path() / "none").string()));
  EXPECT_FALSE(ActiveFileSystem().IsReadOnly((temp.path() / "none").string()).has_value());
}

TEST(CanonicalDir, ResolvesDotsAndMissingPartsAndEndsInASeparator) {
  TempDir temp;
  const std::string root = temp.path().string();
  fs::create_directories(temp.path() / "real" / "inner");
  // ".." and "." are resolved, missing directories are kept lexically, and every result ends in a
  // separator.
  EXPECT_EQ(root + Native("/real/"), ActiveFileSystem().CanonicalDir(root + "/real/inner/../"));
  EXPECT_EQ(root + Native("/real/"), ActiveFileSystem().CanonicalDir(root + "/./real/."));
  EXPECT_EQ(root + Native("/missing/"), ActiveFileSystem().CanonicalDir(root + "/real/../missing"));
  EXPECT_EQ(root + Native("/missing/deeper/"),
            ActiveFileSystem().CanonicalDir(root + "/missing/deeper"));
}

TEST(CanonicalDir, ResolvesLinksAndDotsAndEndsInASeparator) {
  if (test::OnWindows()) {
    GTEST_SKIP() << "symbolic links: Wine cannot make them, Windows only with a privilege";
  }
  TempDir temp;
  const std::string root = temp.path().string();
  fs::create_directories(temp.path() / "real" / "inner");
  fs::create_directory_symlink(temp.path() / "real", temp.path() / "link");
  // A link to a directory resolves to its target, and ".." after a link applies within the target.
  EXPECT_EQ(root + "/real/", ActiveFileSystem().CanonicalDir(root + "/link"));
  EXPECT_EQ(root + "/real/", ActiveFileSystem().CanonicalDir(root + "/link/inner/../"));
  EXPECT_EQ(root + "/real/", ActiveFileSystem().CanonicalDir(root + "/./real/."));
  // Only the existing prefix is resolved through links; the missing name is appended as written.
  EXPECT_EQ(root + "/missing/", ActiveFileSystem().CanonicalDir(root + "/real/../missing"));
  EXPECT_EQ(root + "/missing/", ActiveFileSystem().CanonicalDir(root + "/missing/"));
}

TEST(CanonicalDirs, RemembersExistingDirectoriesOnly) {
  if (test::OnWindows()) {
    GTEST_SKIP() << "symbolic links: Wine cannot make them, Windows only with a privilege";
  }
  TempDir temp;
  const std::string root = temp.path().string();
  fs::create_directories(temp.path() / "real");
  CanonicalDirs dirs;
  fs::create_directory_symlink(temp.path() / "real", temp.path() / "link");
  EXPECT_EQ(root + "/real/", dirs.Of(root + "/link/"));
  // A directory that does not exist yet comes back as given.
  EXPECT_EQ(root + "/later/", dirs.Of(root + "/later/"));
  // Resolved once: a link changed during the run is not looked up again.
  fs::remove(temp.path() / "link");
  fs::create_directory_symlink(temp.path(), temp.path() / "link");
  EXPECT_EQ(root + "/real/", dirs.Of(root + "/link/"));
  // A directory that did not exist is resolved again once it does.
  fs::create_directory_symlink(temp.path() / "real", temp.path() / "later");
  EXPECT_EQ(root + "/real/", dirs.Of(root + "/later/"));
}

TEST(AbsolutePath, ResolvesDotsLexicallyAgainstTheCurrentDirectory) {
  TempDir temp;
  // The working directory is saved so that the test can restore it at the end for the tests that
  // follow.
  const test::fs::path previous = test::fs::current_path();
  test::fs::current_path(temp.path());
  const std::string cwd = ActiveFileSystem().CurrentDir();
  EXPECT_EQ(cwd + Native("roms/"), ActiveFileSystem().AbsolutePath("roms/"));
  EXPECT_EQ(cwd + "a.nes", ActiveFileSystem().AbsolutePath("x/../a.nes"));
  // "./" gives the current directory itself, with its trailing separator.
  EXPECT_EQ(cwd, ActiveFileSystem().AbsolutePath("./"));
  EXPECT_EQ(test::NativeAbsolute("/a/c"), ActiveFileSystem().AbsolutePath(Native("/a/./b/../c")));
  test::fs::current_path(previous);
}

TEST(ListDirectory, NamesKindsAndHiddenEntries) {
  TempDir temp;
  WriteFile(temp.path() / "a.nes", "x");
  WriteFile(temp.path() / ".hidden", "x");
  fs::create_directory(temp.path() / "sub");
  // Wine cannot make symbolic links.
  const bool links = !test::OnWindows();
  if (links) {
    fs::create_directory_symlink(temp.path() / "sub", temp.path() / "linked");
  }
  // "." and ".." are never listed, so exactly the three or four created entries must appear.
  int seen = 0;
  for (const DirEntry& e : ActiveFileSystem().ListDirectory(temp.path().string())) {
    SCOPED_TRACE(e.name);
    ++seen;
    // The link to "sub" counts as a directory because the listing follows links when it looks up
    // kinds.
    EXPECT_EQ(e.name == "sub" || e.name == "linked", e.is_dir);
    EXPECT_EQ(e.name == ".hidden", e.hidden);
    EXPECT_FALSE(e.system);
  }
  EXPECT_EQ(links ? 4 : 3, seen);
  // A missing directory gives an empty list rather than an error.
  EXPECT_TRUE(ActiveFileSystem().ListDirectory((temp.path() / "none").string()).empty());
}

}  // namespace
}  // namespace kelvap
