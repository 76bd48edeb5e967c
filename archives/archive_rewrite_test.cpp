/*
 * Tests the zip rewrite from outside. The written bytes are checked against a canonical zip built
 * directly, and the backup is checked both kept and not kept. Refusals must leave the archive and
 * its directory untouched. A run on a memory file system crashes after, or fails at, each
 * operation in turn. Archives are built with WriteTorrentZip from generated images.
 */
#include "archives/archive_rewrite.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "archives/torrent_zip.hpp"
#include "archives/zip_reader.hpp"
#include "files/fatal_io_error.hpp"
#include "files/memory_file_system.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

std::string Zip(std::vector<ZipInput> entries) {
  std::string out;
  EXPECT_EQ(ArchiveProblem::kNone,
            WriteTorrentZip(std::move(entries), [&out](std::string_view b) { out.append(b); }));
  return out;
}

const std::string kImage = test::MakeImage({.prg = 2, .chr = 1, .seed = 9});
const std::string kOther = test::MakeImage({.prg = 1, .chr = 0, .seed = 8});

// Sets the mapper nibble of the header, as a repair would.
bool SetMapper(std::string& bytes) {
  bytes[6] = '\x40';
  return true;
}

std::string Repaired() {
  std::string bytes = kImage;
  SetMapper(bytes);
  return bytes;
}

TEST(RewriteZipEntry, WritesACanonicalZipKeepingTheOldAsBackup) {
  test::TempDir dir;
  const std::string a = (dir.path() / "a.zip").string();
  const std::string b = (dir.path() / "b.zip").string();
  // Two copies of one archive let the kept and the unkept backup be compared on the same input.
  const std::string old = Zip({{"game.nes", kImage}, {"readme.txt", kOther}});
  test::WriteFile(a, old);
  test::WriteFile(b, old);
  EXPECT_EQ(FileResult::Ok(), RewriteZipEntry(a, "game.nes", SetMapper, Backup::kKeep).result);
  EXPECT_EQ(FileResult::Ok(), RewriteZipEntry(b, "game.nes", SetMapper, Backup::kNone).result);
  EXPECT_EQ(old, test::ReadFile(dir.path() / "a.bak"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "b.bak"));
  // Written twice, the same content gives the same bytes.
  const std::string written = test::ReadFile(a);
  EXPECT_EQ(written, test::ReadFile(b));
  // The expected zip is built from the entries in another order, so the match holds only because
  // the writer's output does not depend on the order it is given.
  EXPECT_EQ(Zip({{"readme.txt", kOther}, {"game.nes", Repaired()}}), written);
  ZipArchive zip;
  ASSERT_EQ(0, zip.Open(a));
  EXPECT_TRUE(IsTorrentZip(zip.Directory()));
}

TEST(RewriteZipEntry, RefusesBeforeWritingAnything) {
  test::TempDir dir;
  const std::string path = (dir.path() / "a.zip").string();
  std::string bad_crc = Zip({{"game.nes", kImage}, {"other.nes", kOther}});
  // One flipped bit breaks that entry's stored check, so reading all entries fails on it while
  // game.nes, the entry to change, stays sound.
  bad_crc[bad_crc.size() - 22 - 22 - 46 - 9 + 16] ^= 1;  // the second record's CRC
  struct Case {
    const char* why;
    std::string archive;
    std::string entry;
    FileResult result;
    ArchiveProblem problem;
  };
  const Case cases[] = {
      {"no such entry", Zip({{"game.nes", kImage}}), "gone.nes", FileResult::Refused(),
       ArchiveProblem::kNoSuchEntry},
      {"another entry differs from its CRC", bad_crc, "game.nes", FileResult::Refused(),
       ArchiveProblem::kBadCrc},
      {"damaged archive", "PK not really", "game.nes", FileResult::Refused(),
       ArchiveProblem::kDamaged},
      {"nothing to change", Zip({{"game.nes", Repaired()}}), "game.nes", FileResult::NothingToDo(),
       ArchiveProblem::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::WriteFile(path, c.archive);
    const ArchiveRewriteResult r = RewriteZipEntry(
        path, c.entry, [](std::string& bytes) { return bytes[6] != '\x40' && SetMapper(bytes); },
        Backup::kKeep);
    EXPECT_EQ(c.result, r.result);
    EXPECT_EQ(c.problem, r.problem);
    // Every case, refused or not, leaves the archive's bytes as they were and the directory
    // holding that one file, with no backup and no temporary file.
    EXPECT_EQ(c.archive, test::ReadFile(path));
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(dir.path()),
                               std::filesystem::directory_iterator()));
  }
}

// Temporary files of the rewrite are recognised by this name part; the check below lets them hold
// anything.
bool IsTemporary(const std::string& path) { return path.find("/.kelvap-") != std::string::npos; }

// A crash after any step, or a failure at any step, leaves the old or the new archive whole
// under its name, and never a part of one anywhere.
TEST(RewriteZipEntry, CrashOrFailureAtAnyStepKeepsTheArchiveWhole) {
  if (!MemoryFileSystem::ServesThisPlatform()) {
    GTEST_SKIP() << "the memory file system takes POSIX paths";
  }
  const std::string old = Zip({{"game.nes", kImage}});
  const std::string fresh = Zip({{"game.nes", Repaired()}});
  // Returns 0 on success, 1 on a result that is not ok, and -99 when FatalIoError is thrown.
  const auto run = [&](MemoryFileSystem& fs) {
    fs.AddFile("/c/a.zip", old);
    ScopedFileSystem active(fs);
    try {
      return RewriteZipEntry("/c/a.zip", "game.nes", SetMapper, Backup::kKeep).result.ok() ? 0 : 1;
    } catch (const FatalIoError&) {
      return -99;
    }
  };
  MemoryFileSystem clean;
  // A clean run both checks the rewrite and counts the operations that the loops below interrupt.
  ASSERT_EQ(0, run(clean));
  ASSERT_EQ(fresh, clean.Files().at("/c/a.zip"));
  const auto expect_whole = [&](const MemoryFileSystem::Snapshot& files, const std::string& where) {
    ASSERT_EQ(1u, files.count("/c/a.zip")) << where;
    const std::string& now = files.at("/c/a.zip");
    EXPECT_TRUE(now == old || now == fresh) << where;
    for (const auto& [path, content] : files) {
      EXPECT_TRUE(IsTemporary(path) || content == old || content == fresh) << where << ": " << path;
    }
  };
  for (int k = 0; k < clean.Operations(); ++k) {
    MemoryFileSystem fs;
    fs.CrashAfter(k);
    run(fs);
    // Both views of each crash, with directory entries lost and with them kept, must show one
    // whole archive.
    ASSERT_TRUE(fs.CrashLosingEntries().has_value());
    expect_whole(*fs.CrashLosingEntries(), "crash after " + std::to_string(k) + ", entries lost");
    expect_whole(*fs.CrashKeepingEntries(), "crash after " + std::to_string(k) + ", entries kept");
  }
  for (const int code : {ENOSPC, EIO}) {
    for (int k = 1; k <= clean.Operations(); ++k) {
      MemoryFileSystem fs;
      fs.FailOperation(k, code);
      const int result = run(fs);
      const std::string where = "error " + std::to_string(code) + " at step " + std::to_string(k);
      expect_whole(fs.Files(), where);
      // A run that reports failure must leave the old archive under its name; a success may leave
      // either.
      if (result != 0) {
        EXPECT_EQ(old, fs.Files().at("/c/a.zip")) << where;
      }
    }
  }
}

}  // namespace
}  // namespace kelvap
