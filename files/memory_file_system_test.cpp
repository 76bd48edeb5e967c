/*
 * Tests of the in-memory file system in its three uses: as an overlay over the real disk, as a
 * model of what a crash keeps, and as the recorder of the changes a preview lists, in both POSIX
 * and Windows path styles. Most file work goes through `ScopedFileSystem`, which makes the given
 * file system the active one, so `ByteFile`, `AddName` and `MoveRom` act on memory and never on
 * the disk. `Content` reads a file back the same way.
 */
#include "files/memory_file_system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/atomic_file.hpp"
#include "files/byte_file.hpp"
#include "files/disk_file_system.hpp"
#include "files/move_rom.hpp"
#include "files/temp_file.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = test::fs;

// Reads a whole file through `files`, or gives "<missing>" when it cannot be opened, a text no
// test file holds.
std::string Content(FileSystem& files, const std::string& path) {
  ScopedFileSystem active(files);
  ByteFile file;
  if (file.Open(path, ByteFile::Mode::kRead) != 0) {
    return "<missing>";
  }
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  // Shrinks the buffer to what `Read` returned, so a short read leaves no trailing zero bytes.
  text.resize(file.Read(text.data(), text.size()));
  return text;
}

// Over the disk, reads fall through and every change stays in memory, with the disk's
// identities and directory listings as a run would see them.
TEST(Overlay, ChangesStayInMemoryAndReadsFallThrough) {
  // The overlay is made in the default POSIX style, which disk paths of another platform would not
  // fit.
  if (test::OnWindows()) {
    GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
  }
  TempDir temp;
  const std::string dir = temp.path().string() + "/";
  WriteFile(temp.path() / "a.nes", "old");
  WriteFile(temp.path() / "b.nes", "other");
  MemoryFileSystem overlay(&TheDisk());
  // The identity is the disk's own; checked again after the rename to show a move keeps it.
  const auto id = overlay.IdentityOf(dir + "a.nes");
  ASSERT_EQ(TheDisk().IdentityOf(dir + "a.nes"), id);

  ASSERT_EQ(0, overlay.MakeDirectories(dir + "Sorted"));
  ASSERT_EQ(0, overlay.RenameNoReplace(dir + "a.nes", dir + "Sorted/a.nes"));
  // The target was filled by the move above; the refused rename leaves `b.nes` in place for the
  // deletion below and adds no change to the list.
  EXPECT_EQ(EEXIST, overlay.RenameNoReplace(dir + "b.nes", dir + "Sorted/a.nes"));
  ASSERT_EQ(0, overlay.DeleteFile(dir + "b.nes"));
  {
    ScopedFileSystem active(overlay);
    ByteFile log;
    ASSERT_EQ(0, log.Open(dir + "kelvap.log", ByteFile::Mode::kCreateExclusive));
    log.Write("line", 4);
  }

  EXPECT_EQ(id, overlay.IdentityOf(dir + "Sorted/a.nes"));
  EXPECT_EQ("old", Content(overlay, dir + "Sorted/a.nes"));
  EXPECT_EQ("<missing>", Content(overlay, dir + "a.nes"));
  EXPECT_EQ("line", Content(overlay, dir + "kelvap.log"));
  std::vector<std::string> names;
  // The listing merges the disk's entries with memory's: `a.nes` moved away and `b.nes` deleted
  // drop out, `Sorted` and the new log come in.
  for (const DirEntry& entry : overlay.ListDirectory(dir, nullptr)) {
    names.push_back(entry.name + (entry.is_dir ? "/" : ""));
  }
  EXPECT_EQ((std::vector<std::string>{"Sorted/", "kelvap.log"}), names);
  using Kind = MemoryFileSystem::Change::Kind;
  EXPECT_EQ((std::vector<MemoryFileSystem::Change>{
                {Kind::kMakeDirectory, dir + "Sorted", ""},
                {Kind::kMove, dir + "a.nes", dir + "Sorted/a.nes"},
                {Kind::kDelete, dir + "b.nes", ""},
                {Kind::kWrite, dir + "kelvap.log", ""},
            }),
            overlay.Changes());

  // The disk keeps both files and the old content, since every change stayed in memory.
  EXPECT_EQ((std::vector<std::string>{"a.nes", "b.nes"}), test::FilesUnder(temp.path()));
  EXPECT_EQ("old", ReadFile(temp.path() / "a.nes"));
}

// Only flushed data and flushed directory entries survive a crash; another device refuses a
// rename, as a second file system does.
TEST(MemoryFiles, CrashKeepsWhatWasFlushedAndDevicesRefuseRenames) {
  MemoryFileSystem files;
  files.AddFile("/c/a.nes", "old");
  files.AddDevice("/mnt");
  files.AddDirectory("/mnt");
  {
    ScopedFileSystem active(files);
    ByteFile file;
    // The new file's data is written but never flushed.
    ASSERT_EQ(0, file.Open("/c/new.tmp", ByteFile::Mode::kCreateExclusive));
    file.Write("new", 3);
  }
  // `/mnt` was given to `AddDevice`, so a rename into it fails as between two file systems.
  EXPECT_EQ(EXDEV, files.RenameNoReplace("/c/a.nes", "/mnt/a.nes"));
  ASSERT_EQ(0, files.RenameReplacing("/c/new.tmp", "/c/a.nes"));
  // Unflushed: the rename may or may not be on the disk, the new data is not.
  EXPECT_EQ((MemoryFileSystem::Snapshot{{"/c/a.nes", "old"}}), files.CrashLosingEntriesNow());
  // With the unflushed rename kept, `a.nes` names the new file, whose unflushed data is lost,
  // leaving it empty.
  EXPECT_EQ((MemoryFileSystem::Snapshot{{"/c/a.nes", ""}}), files.CrashKeepingEntriesNow());
  // Flushing the directory makes the rename durable, so a crash that loses unflushed entries now
  // leaves what the one keeping them did.
  files.SyncDirectory("/c");
  EXPECT_EQ((MemoryFileSystem::Snapshot{{"/c/a.nes", ""}}), files.CrashLosingEntriesNow());
}

// The changes a preview lists are those a user would name: a rewrite keeps a backup and then
// writes the image, not a temporary file; a copy to another device and the deletion of its
// source are one move.
TEST(MemoryFiles, ChangesAreListedAsTheUserNamesThem) {
  if (test::OnWindows()) {
    GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
  }
  using Change = MemoryFileSystem::Change;
  using Kind = Change::Kind;
  // Writes through whichever file system is active; the `ASSERT`s inside return only from this
  // lambda.
  const auto write = [](const std::string& path, OpenMode mode, const std::string& text) {
    std::unique_ptr<OpenFile> file;
    ASSERT_EQ(0, ActiveFileSystem().Open(path, mode, LinkRule::kFollow, file));
    ASSERT_EQ(0, file->Write(text.data(), text.size()));
  };
  struct Case {
    const char* why;
    std::function<void(MemoryFileSystem&)> act;
    std::vector<Change> changes;
  };
  // Each case runs on a fresh file system holding `/c/a.nes`, an empty `/c/empty` and the separate
  // device `/mnt`, and lists the changes expected.
  const Case cases[] = {
      {"a rewrite: a backup name for the old file, then the new content under its name",
       [&](MemoryFileSystem& files) {
         // The temporary name is never listed; `AddName` gives the backup, and the rename onto
         // `a.nes` is listed as a write of `a.nes`.
         write("/c/.kelvap-ab12cd.tmp", OpenMode::kCreateExclusive, "new");
         ASSERT_EQ(0, AddName("/c/a.nes", "/c/a.bak"));
         ASSERT_EQ(0, files.RenameReplacing("/c/.kelvap-ab12cd.tmp", "/c/a.nes"));
       },
       {{Kind::kBackup, "/c/a.nes", "/c/a.bak"}, {Kind::kWrite, "/c/a.nes", ""}}},
      {"a move into directories made for it, parents first",
       [](MemoryFileSystem& files) {
         ASSERT_EQ(0, files.MakeDirectories("/c/Sorted/Europe"));
         ASSERT_EQ(0, files.RenameNoReplace("/c/a.nes", "/c/Sorted/Europe/b.nes"));
       },
       {{Kind::kMakeDirectory, "/c/Sorted", ""},
        {Kind::kMakeDirectory, "/c/Sorted/Europe", ""},
        {Kind::kMove, "/c/a.nes", "/c/Sorted/Europe/b.nes"}}},
      {"a move to another device: a checked copy, then the source deleted",
       [](MemoryFileSystem&) {
         // `"a.nes"` is resolved against `/c/`; since `/mnt/` is another device, the copy and the
         // deletion of its source are listed as one move.
         const MoveEnv env{.start_dir = "/c/", .current_dir = "/c/"};
         ASSERT_TRUE(MoveRom(env, "a.nes", "/mnt/").moved());
       },
       {{Kind::kMove, "/c/a.nes", "/mnt/a.nes"}}},
      {"a change of letter case through a temporary name",
       [](MemoryFileSystem& files) {
         // The two renames through a temporary name fold into one move from `a.nes` to `A.nes`.
         ASSERT_EQ(0, files.RenameNoReplace("/c/a.nes", "/c/.kelvap-ab12cd.tmp"));
         ASSERT_EQ(0, files.RenameNoReplace("/c/.kelvap-ab12cd.tmp", "/c/A.nes"));
       },
       {{Kind::kMove, "/c/a.nes", "/c/A.nes"}}},
      {"a list made under a name of its own, then put in place",
       [&](MemoryFileSystem& files) {
         write("/c/list.txt.new", OpenMode::kCreateExclusive, "list");
         ASSERT_EQ(0, files.RenameReplacing("/c/list.txt.new", "/c/list.txt"));
       },
       {{Kind::kWrite, "/c/list.txt", ""}}},
      {"a file appended to twice is written once",
       [&](MemoryFileSystem&) {
         write("/c/a.nes", OpenMode::kAppend, "1");
         // A second write under the same name is not listed again.
         write("/c/a.nes", OpenMode::kAppend, "2");
       },
       {{Kind::kWrite, "/c/a.nes", ""}}},
      {"an attribute cleared, an empty directory removed",
       [](MemoryFileSystem& files) {
         ASSERT_TRUE(files.ClearReadOnly("/c/a.nes"));
         ASSERT_EQ(0, files.RemoveDirectory("/c/empty"));
       },
       {{Kind::kMakeWritable, "/c/a.nes", ""}, {Kind::kRemoveDirectory, "/c/empty", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MemoryFileSystem files;
    files.AddFile("/c/a.nes", "old");
    files.AddDirectory("/c/empty");
    files.AddDevice("/mnt");
    files.AddDirectory("/mnt");
    ScopedFileSystem active(files);
    c.act(files);
    EXPECT_EQ(c.changes, files.Changes());
  }
}

// Windows paths: drives and shares, "/" and "\\" alike, names found in any letter case and
// listed in the case they were given.
TEST(MemoryFiles, WindowsPathsNameDrivesSharesAndAnyLetterCase) {
  // Windows style with no lower file system: only what is added here exists.
  MemoryFileSystem files(nullptr, PathStyle::kWindows);
  files.AddFile("C:\\Roms\\Game.nes", "game");
  files.AddFile("d:/Other/Second.nes", "second");
  files.AddFile("\\\\server\\share\\Far.nes", "far");
  EXPECT_EQ("game", Content(files, "c:/roms/GAME.NES"));
  EXPECT_EQ("second", Content(files, "D:\\OTHER\\second.nes"));
  EXPECT_EQ("far", Content(files, "//SERVER/share/far.nes"));
  // With no lower file system, the current directory is `C:\`.
  EXPECT_EQ("C:\\", files.CurrentDir());
  EXPECT_EQ("game", Content(files, "Roms\\Game.nes"));
  // The relative path is resolved against `C:\`, takes the stored letter case `Roms`, and keeps
  // its trailing separator.
  EXPECT_EQ("C:\\Roms\\", files.AbsolutePath("roms/"));

  ASSERT_EQ(0, files.MakeDirectories("c:\\roms\\Sorted"));
  // The same directory in other letters and with a trailing separator counts as made already.
  ASSERT_EQ(0, files.MakeDirectories("C:/ROMS/SORTED/"));  // there already
  // The parent directories take their stored case while the new last name keeps the case given, as
  // the list of changes below shows.
  ASSERT_EQ(0, files.RenameReplacing("C:/roms/game.nes", "C:\\Roms\\Sorted\\GAME.nes"));
  std::vector<std::string> names;
  for (const DirEntry& entry : files.ListDirectory("c:\\ROMS", nullptr)) {
    names.push_back(entry.name + (entry.is_dir ? "\\" : ""));
  }
  EXPECT_EQ((std::vector<std::string>{"Sorted\\"}), names);
  EXPECT_EQ(1U, files.ListDirectory("c:/roms/sorted", nullptr).size());
  // `game.NES` names the moved `GAME.nes` in another letter case, so the name is taken.
  EXPECT_EQ(EEXIST, files.RenameNoReplace("D:\\Other\\Second.nes", "c:\\roms\\sorted\\game.NES"));
  using Kind = MemoryFileSystem::Change::Kind;
  EXPECT_EQ((std::vector<MemoryFileSystem::Change>{
                {Kind::kMakeDirectory, "C:\\Roms\\Sorted", ""},
                {Kind::kMove, "C:\\Roms\\Game.nes", "C:\\Roms\\Sorted\\GAME.nes"},
            }),
            files.Changes());
  // Files are listed under the names as stored: the backslashes and letter case used when they
  // were added, or the case the rename gave.
  EXPECT_EQ((MemoryFileSystem::Snapshot{{"C:\\Roms\\Sorted\\GAME.nes", "game"},
                                        {"D:\\Other\\Second.nes", "second"},
                                        {"\\\\server\\share\\Far.nes", "far"}}),
            files.Files());
}

}  // namespace
}  // namespace kelvap
