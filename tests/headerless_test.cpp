// End-to-end: a headerless set forged from real catalogue entries (each file made to have the
// checksum and size of a real dump's data) is listed, identified, and given its headers by -rep:
// every file then has the checksum of the catalogue's headered entry.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return text;
}

// The text between `before` and the next `after` in `line`, or empty.
std::string Between(const std::string& line, const std::string& before, const std::string& after) {
  const std::size_t start = line.find(before);
  if (start == std::string::npos) {
    return {};
  }
  const std::size_t from = start + before.size();
  return line.substr(from, line.find(after, from) - from);
}

// A name every platform and the rename keep as it is.
bool PlainName(const std::string& name) {
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           std::string(" ()-,'&!").find(c) != std::string::npos;
  });
}

// One dump of a catalogue in the text format: its headered entry's checksum and its data's.
struct Dump {
  std::string headered_crc;
  std::string data_crc;
  std::uint64_t data_size = 0;
};

std::map<std::string, Dump> DumpsOf(const std::string& dat) {
  std::map<std::string, Dump> dumps;  // name without extension -> dump
  std::size_t start = 0;
  for (std::size_t end; (end = dat.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = dat.substr(start, end - start);
    const std::string name = Between(line, "rom ( name \"", "\" size ");
    if (name.size() < 5) {
      continue;
    }
    const std::string crc = Lower(Between(line, " crc ", " "));
    Dump& dump = dumps[name.substr(0, name.size() - 4)];
    if (Lower(name.substr(name.size() - 4)) == ".nes") {
      dump.headered_crc = crc;
    } else if (Lower(name.substr(name.size() - 4)) == ".unh") {
      dump.data_crc = crc;
      dump.data_size = std::stoull(Between(line, "\" size ", " "));
    }
  }
  return dumps;
}

// Bytes of `size` whose checksum is `crc`: the data of a real dump, without the dump.
std::string ForgedData(std::uint64_t size, const std::string& crc) {
  std::string data(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    data[i] = static_cast<char>((i * 11 + size) & 0xFF);
  }
  return WithCrc(data, crc);
}

class HeaderlessSet : public CollectionTest {
 protected:
  void SetUp() override {
    if (!fs::exists(dat_)) {
      GTEST_SKIP() << "reference data not present: no nointro-nes.dat in " << SharedDataDir();
    }
    ASSERT_EQ(0, Run({"--import", dat_.string()}).exit_code);
  }

  // The records of no known header, as the database holds them: name -> data checksum and
  // size (field 9).
  std::map<std::string, Dump> RecordsOfNoKnownHeader() const {
    std::map<std::string, Dump> records;
    const std::string db = ReadFile(home_ / "nesdbase.dat");
    std::size_t start = 0;
    for (std::size_t end; (end = db.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = db.substr(start, end - start - 1);  // without the CR
      if (line[0] == '?') {
        records[Between(line, ";;", ";")] =
            Dump{"", line.substr(1, 8), std::stoull(line.substr(line.rfind(';') + 1))};
      }
    }
    return records;
  }

  fs::path dat_ = fs::path(SharedDataDir()) / "nointro-nes.dat";
};

TEST_F(HeaderlessSet, RepairGivesEveryImageTheCataloguesHeaderedChecksum) {
  // A few dozen dumps across the catalogue, each as "<n>.unh" or "<n>.bin".
  std::map<std::string, std::string> forged;  // file -> record name
  std::map<std::string, Dump> by_file;
  const std::map<std::string, Dump> dumps = DumpsOf(ReadFile(dat_));
  const std::map<std::string, Dump> no_header = RecordsOfNoKnownHeader();
  int seen = 0;
  for (const auto& [name, dump] : dumps) {
    if (dump.data_crc.empty() || dump.headered_crc.empty() || !PlainName(name) ||
        dump.data_size > 256 * 1024 || no_header.count(name) > 0 || seen++ % 150 != 0) {
      continue;
    }
    const std::string file =
        std::to_string(100 + forged.size()) + (forged.size() % 4 == 0 ? ".bin" : ".unh");
    File(file, ForgedData(dump.data_size, dump.data_crc));
    forged[file] = name;
    by_file[file] = dump;
  }
  ASSERT_GE(forged.size(), 24u);
  const auto plain = std::find_if(no_header.begin(), no_header.end(),
                                  [](const auto& record) { return PlainName(record.first); });
  ASSERT_NE(no_header.end(), plain);
  const auto& [no_header_name, unknown] = *plain;
  const std::string no_header_data = ForgedData(unknown.data_size, unknown.data_crc);
  File("nohdr.unh", no_header_data);
  File("junk.unh", std::string(16384, 'j'));  // no record's data: passed over as before

  RunResult r = Run({"-c", "*.unh", "*.bin"});
  for (const auto& [file, name] : forged) {
    EXPECT_TRUE(r.out.find("\nh " + file + " ") != std::string::npos) << file << "\n" << r.out;
  }
  EXPECT_NE(std::string::npos, r.out.find("\nh nohdr.unh ")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("junk")) << r.out;
  const std::string found = std::to_string(forged.size() + 1) + " ROMs found";
  EXPECT_TRUE(HasLine(r.out, found)) << r.out;
  EXPECT_TRUE(HasLine(r.out, found + " in database")) << r.out;

  r = Run({"-c", "-rep", "-ren", "*.unh", "*.bin"});
  for (const auto& [file, name] : forged) {
    SCOPED_TRACE(file + " " + name);
    const fs::path image = start_ / (name + ".nes");
    ASSERT_TRUE(fs::exists(image)) << r.out;
    EXPECT_EQ(by_file[file].headered_crc, CrcText(ReadFile(image)));
    EXPECT_EQ(by_file[file].data_crc, CrcText(ReadFile(image).substr(16)));
    EXPECT_TRUE(fs::exists(start_ / "Backup" / (file.substr(0, 3) + ".bak")));
    EXPECT_FALSE(fs::exists(start_ / file));
  }
  // Its header is not known: named, left as it is, and the note says why.
  EXPECT_NE(std::string::npos, r.out.find("h nohdr.unh")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Header not known to the database: left as it is"));
  EXPECT_EQ(no_header_data, ReadFile(start_ / (no_header_name + ".unh")));
  EXPECT_EQ(std::string(16384, 'j'), ReadFile(start_ / "junk.unh"));

  // Given their headers, they are images like any other: found, right, in place.
  r = Run({"-c"});
  EXPECT_TRUE(HasLine(r.out, std::to_string(forged.size()) + " ROMs found in database")) << r.out;
  int right = 0;
  for (std::size_t at = 0; (at = r.out.find("\n* ", at)) != std::string::npos; ++at) {
    ++right;
  }
  EXPECT_EQ(static_cast<int>(forged.size()), right) << r.out;
}

}  // namespace
}  // namespace kelvap::test
