#include "files/memory_file_system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files/byte_file.hpp"
#include "files/disk_file_system.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;
namespace fs = test::fs;

std::string Content(FileSystem& files, const std::string& path) {
  ScopedFileSystem active(files);
  ByteFile file;
  if (file.Open(path, ByteFile::Mode::kRead) != 0) {
    return "<missing>";
  }
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  text.resize(file.Read(text.data(), text.size()));
  return text;
}

// Over the disk, reads fall through and every change stays in memory, with the disk's
// identities and directory listings as a run would see them.
TEST(Overlay, ChangesStayInMemoryAndReadsFallThrough) {
  if (test::OnWindows()) {
    GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
  }
  TempDir temp;
  const std::string dir = temp.path().string() + "/";
  WriteFile(temp.path() / "a.nes", "old");
  WriteFile(temp.path() / "b.nes", "other");
  MemoryFileSystem overlay(&TheDisk());
  const auto id = overlay.IdentityOf(dir + "a.nes");
  ASSERT_EQ(TheDisk().IdentityOf(dir + "a.nes"), id);

  ASSERT_EQ(0, overlay.MakeDirectories(dir + "Sorted"));
  ASSERT_EQ(0, overlay.RenameNoReplace(dir + "a.nes", dir + "Sorted/a.nes"));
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
  for (const DirEntry& entry : overlay.ListDirectory(dir, nullptr)) {
    names.push_back(entry.name + (entry.is_dir ? "/" : ""));
  }
  EXPECT_EQ((std::vector<std::string>{"Sorted/", "kelvap.log"}), names);
  EXPECT_EQ((std::vector<std::string>{dir + "kelvap.log"}), overlay.WrittenFiles());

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
    ASSERT_EQ(0, file.Open("/c/new.tmp", ByteFile::Mode::kCreateExclusive));
    file.Write("new", 3);
  }
  EXPECT_EQ(EXDEV, files.RenameNoReplace("/c/a.nes", "/mnt/a.nes"));
  ASSERT_EQ(0, files.RenameReplacing("/c/new.tmp", "/c/a.nes"));
  // Unflushed: the rename may or may not be on the disk, the new data is not.
  EXPECT_EQ((MemoryFileSystem::Snapshot{{"/c/a.nes", "old"}}), files.CrashLosingEntriesNow());
  EXPECT_EQ((MemoryFileSystem::Snapshot{{"/c/a.nes", ""}}), files.CrashKeepingEntriesNow());
  files.SyncDirectory("/c");
  EXPECT_EQ((MemoryFileSystem::Snapshot{{"/c/a.nes", ""}}), files.CrashLosingEntriesNow());
}

}  // namespace
}  // namespace kelvap
