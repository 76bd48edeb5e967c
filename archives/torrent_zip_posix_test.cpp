// Archives checked by the system's own tools, where they are installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "archives/torrent_zip.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

bool Have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(TorrentZipPosix, UnzipAcceptsIt) {
  if (!Have("unzip")) {
    GTEST_SKIP() << "unzip is not installed";
  }
  test::TempDir dir;
  const std::string path = (dir.path() / "t.zip").string();
  std::string bytes;
  ASSERT_EQ(ArchiveProblem::kNone,
            WriteTorrentZip({{"b.nes", test::MakeImage({.prg = 2, .seed = 3})},
                             {"a.nes", test::MakeImage({.prg = 1, .seed = 4})},
                             {"empty.nes", ""}},
                            [&bytes](std::string_view b) { bytes.append(b); }));
  test::WriteFile(path, bytes);
  EXPECT_EQ(0, std::system(("unzip -tq '" + path + "' >/dev/null").c_str()));
  // unzip reads the comment as the archive's own.
  EXPECT_EQ(0, std::system(("unzip -z '" + path + "' | grep -q '^TORRENTZIPPED-[0-9A-F]\\{8\\}$'").c_str()));
}

}  // namespace
}  // namespace kelvap
