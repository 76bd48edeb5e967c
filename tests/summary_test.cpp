// The closing summary against the listing of a forged collection: every count it gives is the
// count of the listing's marks, of the files the run moved and wrote, and says where they went.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

class RunSummary : public CollectionTest {
 protected:
  // Right images, wrong names, wrong headers, headers in the older form, second copies under
  // other names, and an unknown image, in three regions.
  void Collection() {
    fs::remove_all(start_);
    fs::create_directories(start_);
    std::vector<std::string> records;
    const char* const regions[] = {"U", "J", "E"};
    for (int k = 0; k < 3; ++k) {
      const std::string region = regions[k];
      const std::string n = std::to_string(k);
      const auto seed = static_cast<std::uint32_t>(10 * k);
      const std::string right = MakeImage({.seed = seed + 1});
      records.push_back(Record("Right " + n, right, region));
      File("Right " + n + ".nes", right);
      File("zz copy " + n + ".nes", right);
      const std::string named = MakeImage({.seed = seed + 2});
      records.push_back(Record("Named " + n, named, region));
      File("named " + n + ".nes", named);
      const std::string header = MakeImage({.seed = seed + 3});
      records.push_back(Record("Header " + n, header, region));
      File("Header " + n + ".nes", MakeImage({.flags6 = 0x01, .seed = seed + 3}));
      // Its record knows the NES 2.0 header; the file has the iNES 1.0 one.
      const std::string nes20 =
          MakeImage({.flags6 = 0x02, .flags7 = 0x08, .seed = seed + 4, .reserved = "\x10"});
      records.push_back(RecordWithHeader("Older " + n, nes20, region));
      File("Older " + n + ".nes", MakeImage({.flags6 = 0x02, .seed = seed + 4}));
    }
    records.push_back(Record("Never Met", MakeImage({.seed = 99}), "U"));
    File("unknown.nes", MakeImage({.seed = 98}));
    Database(records);
    AgeFiles();
  }

  // How many listing lines carry each status mark.
  static std::map<std::string, int> Marks(const std::string& out) {
    std::map<std::string, int> marks;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      const std::string mark = line.substr(0, 2);
      if (line.size() > 2 && line[2] != ' ' &&
          std::set<std::string>{"* ", "x ", "o ", "n ", "d ", "b ", "? "}.count(mark) != 0) {
        ++marks[mark];
      }
    }
    return marks;
  }

  // The count of the summary line that reads `tail` after its number; 0 without such a line.
  static int CountOf(const std::string& out, const std::string& tail) {
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
      const std::size_t digits = line.find_first_not_of("0123456789");
      if (digits > 0 && digits != std::string::npos && line.substr(digits) == tail) {
        return std::atoi(line.c_str());
      }
    }
    return 0;
  }

  std::string Dir(const std::string& rel) const { return start_.generic_string() + "/" + rel; }
};

TEST_F(RunSummary, CountsAgreeWithTheListing) {
  Collection();
  RunResult r = Run({"-c"});
  std::map<std::string, int> marks = Marks(r.out);
  int listed = 0;
  for (const auto& [mark, count] : marks) {
    listed += count;
  }
  EXPECT_EQ(16, listed) << r.out;
  EXPECT_EQ(listed, CountOf(r.out, " ROMs found")) << r.out;
  EXPECT_EQ(listed - marks["? "], CountOf(r.out, " ROMs found in database"));
  EXPECT_EQ(3, marks["x "]);
  EXPECT_EQ(marks["x "], CountOf(r.out, " ROMs with a header to repair"));
  EXPECT_EQ(3, marks["o "]);
  EXPECT_EQ(marks["o "], CountOf(r.out, " ROMs with a header in the older form"));
  // -c alone moves second copies aside, and says so.
  EXPECT_EQ(3, marks["d "]);
  EXPECT_EQ(marks["d "], CountOf(r.out, " second copies moved to " + Dir("Dupes/")));
  EXPECT_EQ(std::string::npos, r.out.find(" would be ")) << r.out;

  Collection();
  r = Run({"-c", "-ren", "-rep", "-sort", "-missing"});
  marks = Marks(r.out);
  const std::vector<std::string> files = FilesUnder(start_);
  int in_dupes = 0;
  int in_backup = 0;
  std::set<std::string> sort_dirs;
  for (const std::string& file : files) {
    const std::string dir = file.substr(0, file.find('/'));
    if (dir == "Dupes") {
      ++in_dupes;
    } else if (dir == "Backup") {
      ++in_backup;
    } else if (dir != file) {
      sort_dirs.insert(dir);
    }
  }
  const int repaired = marks["x "] + marks["o "];
  EXPECT_EQ(6, repaired) << r.out;
  EXPECT_EQ(repaired, CountOf(r.out, " ROMs repaired"));
  EXPECT_EQ(repaired, CountOf(r.out, " backups kept in " + Dir("Backup/")));
  EXPECT_EQ(repaired, in_backup);
  // Every file of another name: the wrong names, and the second copies under their names.
  EXPECT_EQ(marks["n "] + marks["d "], CountOf(r.out, " ROMs renamed"));
  EXPECT_EQ(marks["d "], CountOf(r.out, " second copies moved to " + Dir("Dupes/")));
  EXPECT_EQ(marks["d "], in_dupes);
  // Everything else left the start directory for its sort directory.
  const int sorted = 16 - marks["d "];
  EXPECT_EQ(4u, sort_dirs.size());  // three regions and Unknown
  EXPECT_TRUE(
      HasLine(r.out, std::to_string(sorted) + " ROMs sorted into 4 directories under " + Dir("")))
      << r.out;
  // The summary names the missing list and its lines.
  const std::string missing = ReadFile(start_ / "nes_miss.txt");
  int lines = 0;
  for (char c : missing) {
    lines += c == '\n' ? 1 : 0;
  }
  EXPECT_TRUE(HasLine(r.out, "Missing list written to " + Dir("nes_miss.txt") + " (" +
                                 std::to_string(lines) + " lines)"))
      << r.out;
  EXPECT_EQ(0, CountOf(r.out, " ROMs with a header to repair"));
}

}  // namespace
}  // namespace kelvap::test
