#include "files/byte_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::TempDir;

// Every byte passes both ways unchanged: 0x1A (which ends a file read in text mode, and stands
// in every image's header), CR and LF.
TEST(ByteFile, ReadsAndWritesEveryByteUnchanged) {
  TempDir temp;
  std::string bytes = "NES\x1a";
  bytes += std::string("\r\n\n\x1a\r\0\xff", 7);
  bytes += bytes;
  const std::string path = (temp.path() / "binary.nes").string();
  ByteFile out;
  ASSERT_EQ(0, out.Open(path, ByteFile::Mode::kCreate));
  out.Write(bytes.data(), bytes.size());
  out.Close();
  EXPECT_EQ(bytes, test::ReadFile(path));

  ByteFile in;
  ASSERT_EQ(0, in.Open(path, ByteFile::Mode::kRead));
  EXPECT_EQ(bytes.size(), in.Size());
  std::string back(bytes.size() + 8, '\0');
  back.resize(in.Read(back.data(), back.size()));
  EXPECT_EQ(bytes, back);
}

TEST(ByteFile, ADirectoryIsNoFile) {
  TempDir temp;
  ByteFile dir;
  EXPECT_EQ(EISDIR, dir.Open(temp.path().string(), ByteFile::Mode::kRead));
  EXPECT_FALSE(dir.IsOpen());
}

}  // namespace
}  // namespace kelvap
