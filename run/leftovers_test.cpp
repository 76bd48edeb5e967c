#include "run/leftovers.hpp"

#include <gtest/gtest.h>

#include <set>

namespace kelvap {
namespace {

DirEntry Entry(const std::string& name, bool is_dir = false) {
  DirEntry entry;
  entry.name = name;
  entry.is_dir = is_dir;
  return entry;
}

TEST(LeftoverLines, TemporaryFilesAndBackupsWithoutTheirImage) {
  const std::vector<DirEntry> entries = {
      Entry(".kelvap-ab12cd.tmp"),   // a rewrite's temporary file
      Entry(".kelvap-x.tmp", true),  // a directory is nobody's leftover
      Entry("Alone.bak"),            // an image's backup, the image gone
      Entry("Kept.BAK"),             // with its image beside it
      Entry("Kept.nes"),
      Entry("notes.bak"),  // holds no image
      Entry("Bare.bak"),   // backup of an image without an extension
      Entry("Bare"),
  };
  const std::set<std::string> images = {"Alone.bak", "Kept.BAK", "Bare.bak"};
  const auto holds_image = [&images](const std::string& name) { return images.count(name) > 0; };
  EXPECT_EQ((std::vector<std::string>{
                "Leftover of an interrupted run, not deleted: .kelvap-ab12cd.tmp",
                "Backup without its image, not deleted: Alone.bak",
            }),
            LeftoverLines(entries, holds_image));
}

}  // namespace
}  // namespace kelvap
