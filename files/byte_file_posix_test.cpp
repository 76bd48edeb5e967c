#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "files/byte_file.hpp"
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

}  // namespace
}  // namespace kelvap
