/*
 * Tests the naming helpers on a table of names. It checks that WholeFileCrc equals a direct
 * checksum across several file sizes, and that GiveHeader changes nothing when the new name is
 * taken. The last two tests run on an in-memory file system.
 */
#include "rom/headerless_image.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files/memory_file_system.hpp"
#include "tests/header_bytes.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

TEST(NesName, ExtensionReplacedOrKept) {
  struct Case {
    const char* name;
    const char* nes_name;
    const char* extension;
  };
  // "Game.NES" keeps its name yet reports ".nes" as its extension.
  const Case cases[] = {
      {"Game.unh", "Game.nes", ".unh"},  {"Game.bin", "Game.nes", ".bin"},
      {"Game", "Game.nes", ""},          {"Game.NES", "Game.NES", ".nes"},
      {"a.b.unh", "a.b.nes", ".unh"},    {".unh", ".unh.nes", ""},
      {"Game.nes", "Game.nes", ".nes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.nes_name, NesName(c.name));
    EXPECT_EQ(c.extension, ImageExtension(c.name));
  }
}

// The checksum of a whole file from the reader's two parts: its first 16 bytes, and the rest
// whether or not that ends in a whole 8 KB unit.
TEST(WholeFileCrc, EqualsTheChecksumOfAllBytes) {
  if (!MemoryFileSystem::ServesThisPlatform()) {
    GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
  }
  const std::string data = test::MakeImage({.prg = 8, .chr = 1, .seed = 3});
  // 16 leaves no data after the header, and 8192 + 16 ends on a whole unit. 8192 + 700 ends in a
  // partial unit, so WholeCrc is used. 139280 is the full image: 16 + 8 × 16384 + 8192.
  for (const std::size_t size : {16u, 4096u, 8192u + 16u, 8192u + 700u, 139264u, 139280u}) {
    SCOPED_TRACE(size);
    MemoryFileSystem files;
    // File calls go to the in-memory file system for the rest of this scope.
    ScopedFileSystem active(files);
    const std::string bytes = data.substr(0, size);
    files.AddFile("/c/x.unh", bytes);
    ImageReader reader;
    ASSERT_EQ(0, reader.Open("/c/x.unh", ImageReader::FirstRead::kHeaderAndData));
    ImageSums sums;
    // A PRG size of 0 takes no PRG snapshot; only the file sums matter here.
    reader.Checksums(0, sums);
    EXPECT_EQ(test::CrcText(bytes), WholeFileCrc(reader.Header(), sums));
  }
}

// A name taken between the look and the write: nothing replaced, nothing changed.
TEST(GiveHeader, NeverReplacesAFile) {
  if (!MemoryFileSystem::ServesThisPlatform()) {
    GTEST_SKIP() << "the in-memory file system knows only POSIX paths";
  }
  const std::string image = test::MakeImage({.seed = 2});
  MemoryFileSystem files;
  ScopedFileSystem active(files);
  // The headerless image is the generated image without its first 16 bytes.
  files.AddFile("/c/x.unh", image.substr(16));
  // The target name is already taken.
  files.AddFile("/c/x.nes", "mine");
  const FileResult result =
      GiveHeader("/c/x.unh", "/c/x.nes", test::Decoded(test::HeaderOf(image)), Backup::kKeep);
  EXPECT_EQ(FileResult::FromCode(EEXIST), result);
  // Both files are still there with their original contents.
  EXPECT_EQ((MemoryFileSystem::Snapshot{{"/c/x.nes", "mine"}, {"/c/x.unh", image.substr(16)}}),
            files.Files());
}

}  // namespace
}  // namespace kelvap
