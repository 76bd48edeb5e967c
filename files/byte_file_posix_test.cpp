#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/byte_file.hpp"
#include "files/fatal_io_error.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::TempDir;
namespace fs = test::fs;

// Only regular files open; a FIFO with no one at its other end answers at once in every mode
// (a wait here would hold up a run that no stop request could end).
TEST(ByteFile, OpensOnlyRegularFilesWithoutWaiting) {
  TempDir temp;
  const fs::path fifo = temp.path() / "fifo.nes";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
  using Mode = ByteFile::Mode;
  for (Mode mode : {Mode::kRead, Mode::kReadWrite, Mode::kCreate, Mode::kAppend}) {
    SCOPED_TRACE(static_cast<int>(mode));
    ByteFile file;
    const int code = file.Open(fifo.string(), mode);
    // A write-only open finds no reader (ENXIO); the others open and are refused.
    EXPECT_TRUE(code == EINVAL || code == ENXIO) << code;
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// A file opened as the listing gave it is not looked up; a directory or a FIFO (a writer at
// its other end) put in its place since is refused at the first read, without waiting.
TEST(ByteFile, AListedFileThatIsNoLongerRegularIsRefusedAtItsFirstRead) {
  TempDir temp;
  const fs::path dir = temp.path() / "dir.nes";
  const fs::path fifo = temp.path() / "fifo.nes";
  fs::create_directory(dir);
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0644));
  const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  for (const auto& [path, code] : {std::pair{dir, EISDIR}, std::pair{fifo, EINVAL}}) {
    SCOPED_TRACE(path.string());
    ByteFile file;
    ASSERT_EQ(0, file.Open(path.string(), ByteFile::Mode::kReadListed));
    char buffer[16];
    try {
      (void)file.Read(buffer, sizeof buffer);
      ADD_FAILURE() << "read";
    } catch (const FatalIoError& error) {
      EXPECT_EQ(code, error.code());
    }
  }
  ::close(writer);
}

}  // namespace
}  // namespace kelvap
