// End-to-end: the real binary builds its database from the real catalogues in the shared data
// folder, then identifies, repairs, renames and sorts images forged from a few of their entries
// (each image made to have the data checksum of the real dump).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

using Files = std::vector<std::string>;

std::vector<std::string> Split(const std::string& line, char sep) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t end; (end = line.find(sep, start)) != std::string::npos; start = end + 1) {
    fields.push_back(line.substr(start, end - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The same catalogue in the XML format, from the text one (one game or rom a line there).
std::string DatAsXml(const std::string& dat) {
  std::string xml =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management "
      "Datafile//EN\" \"http://www.logiqx.com/Dats/datafile.dtd\">\n<datafile>\n";
  bool in_game = false;
  for (const std::string& line : Split(dat, '\n')) {
    const std::size_t q = line.find('"');
    if (line.rfind("game (", 0) == 0) {
      in_game = true;
    } else if (in_game && line.rfind("\tname \"", 0) == 0) {
      xml += "<game name=\"" + XmlEscaped(line.substr(q + 1, line.rfind('"') - q - 1)) + "\">\n";
    } else if (in_game && line.rfind("\trom ( name \"", 0) == 0) {
      const std::size_t end = line.find("\" size ");
      const std::vector<std::string> rest = Split(line.substr(end + 2), ' ');
      xml += "<rom name=\"" + XmlEscaped(line.substr(q + 1, end - q - 1)) + "\" size=\"" + rest[1] +
             "\" crc=\"" + rest[3] + "\"/>\n";
    } else if (in_game && line == ")") {
      xml += "</game>\n";
      in_game = false;
    }
  }
  return xml + "</datafile>\n";
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return text;
}

// The images of a DAT in the text format that have a headerless entry (".unh", or ".nes" of
// whole 8 KB units): data checksum in lower case, and the data's size.
std::map<std::string, std::uint64_t> HeaderlessEntries(const std::string& dat) {
  std::map<std::string, std::uint64_t> entries;
  for (const std::string& line : Split(dat, '\n')) {
    const std::size_t size = line.find("\" size ");
    if (line.rfind("\trom ( name \"", 0) != 0 || size == std::string::npos || size < 4) {
      continue;
    }
    const std::string ext = Lower(line.substr(size - 4, 4));
    const std::vector<std::string> rest = Split(line.substr(size + 2), ' ');  // size N crc C
    const std::uint64_t bytes = std::stoull(rest[1]);
    if (ext == ".unh" || (ext == ".nes" && bytes % 8192 == 0)) {
      entries[Lower(rest[3])] = bytes;
    }
  }
  return entries;
}

// Field 1 of every record, without the mark of an unknown header, in file order.
std::vector<std::string> RecordCrcs(const std::string& db) {
  std::vector<std::string> crcs;
  for (const std::string& line : Split(db, '\n')) {
    if (!line.empty()) {
      const std::string field = Split(line, ';')[0];
      crcs.push_back(field[0] == '?' ? field.substr(1) : field);
    }
  }
  return crcs;
}

class ImportReal : public CollectionTest {
 protected:
  void SetUp() override {
    if (!fs::exists(dat_) || !fs::exists(carts_)) {
      GTEST_SKIP() << "reference data not present: no nointro-nes.dat and NstDatabase.xml in "
                   << SharedDataDir();
    }
    imported_ = Run({"--import", dat_, carts_});
    ASSERT_EQ(0, imported_.exit_code) << imported_.err;
    db_ = ReadFile(home_ / "nesdbase.dat");
  }

  // The database line whose name (field 3) is `name`, split into its fields.
  std::vector<std::string> RecordNamed(const std::string& name) const {
    for (const std::string& line : Split(db_, '\n')) {
      const std::vector<std::string> fields = Split(line.substr(0, line.find('\r')), ';');
      if (fields.size() >= 8 && fields[2] == name) {
        return fields;
      }
    }
    ADD_FAILURE() << "no record " << name;
    return std::vector<std::string>(9);
  }

  // Data of the record's size whose checksum is the record's, with any 16-byte header.
  std::string DataOf(const std::vector<std::string>& record) const {
    const std::size_t size =
        std::stoul(record[5]) * 16384 + std::stoul(record[6]) * 8192;  // no MSB nibbles here
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
      data[i] = static_cast<char>((i * 7 + size) & 0xFF);
    }
    return WithCrc(data, record[0]);
  }

  std::string dat_ = SharedDataDir() + "/nointro-nes.dat";
  std::string carts_ = SharedDataDir() + "/NstDatabase.xml";
  RunResult imported_;
  std::string db_;
};

TEST_F(ImportReal, WritesSortedRecordsAndReportsWhatItDid) {
  for (const char* label :
       {"Games read:", "Records written:", "Headers recovered:", "Headers from the cartridge DB:",
        "Records with no known header:", "Duplicates dropped:", "Conflicts dropped:"}) {
    EXPECT_NE(std::string::npos, imported_.out.find(label)) << label;
  }
  std::vector<std::string> lines = Split(db_, '\n');
  ASSERT_EQ("", lines.back());
  lines.pop_back();
  EXPECT_GT(lines.size(), 6000u);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    ASSERT_LT(Split(lines[i - 1], ';')[0], Split(lines[i], ';')[0]) << "line " << i + 1;
    ASSERT_EQ('\r', lines[i].back());
  }
  // A header recovered from the two checksums, and one from the cartridge database.
  EXPECT_NE(std::string::npos, db_.find("\nd445f698;;Super Mario Bros. (World);1;8;2;1;JUE;"
                                        "4e45531a020101080000000002000001\r\n"));
  EXPECT_NE(std::string::npos, db_.find("\n023a5a32;;Gyromite (World);1;0;2;1;JUE\r\n"));
  // A recovered header gives the dump its headered checksum as the catalogue lists it.
  const std::vector<std::string> smb = RecordNamed("Super Mario Bros. (World)");
  EXPECT_EQ("393a432f", CrcText(FromHex(smb[8]) + DataOf(smb)));
}

// Every image of the DAT that has a headerless checksum is a record, with the cartridge database
// and without it; those whose header is not known say so.
TEST_F(ImportReal, EveryImageWithAHeaderlessCrcIsARecord) {
  const std::map<std::string, std::uint64_t> entries = HeaderlessEntries(ReadFile(dat_));
  ASSERT_GT(entries.size(), 7000u);
  std::vector<std::string> expected;
  for (const auto& [crc, size] : entries) {
    expected.push_back(crc);
  }
  for (const bool with_carts : {true, false}) {
    SCOPED_TRACE(with_carts ? "with the cartridge database" : "the DAT alone");
    const RunResult r = with_carts ? imported_ : Run({"--import", dat_});
    ASSERT_EQ(0, r.exit_code) << r.err;
    std::vector<std::string> crcs = RecordCrcs(ReadFile(home_ / "nesdbase.dat"));
    std::sort(crcs.begin(), crcs.end());
    EXPECT_EQ(expected, crcs);
    EXPECT_TRUE(
        HasLine(r.out, "Records written:                  " + std::to_string(expected.size())))
        << r.out;
  }
  EXPECT_NE(std::string::npos,
            db_.find("\n?5ee4a9fc;;Magic Floor (World) (Aftermarket) (Unl);;;;;JUEX;4096\r\n"))
      << "4 KB of data, a size no bank count states";
}

// The two DAT formats hold the same data and give the same database.
TEST_F(ImportReal, XmlDatGivesTheSameDatabase) {
  File("nes.xml", DatAsXml(ReadFile(dat_)));
  const RunResult r = Run({"--import", "nes.xml", carts_});
  // The counts of the report, without the time it took.
  auto counts = [](const std::string& out) {
    const std::size_t start = out.find("Games read");
    return out.substr(start, out.find("Finished") - start);
  };
  EXPECT_EQ(counts(imported_.out), counts(r.out));
  EXPECT_EQ(db_, ReadFile(home_ / "nesdbase.dat"));
}

TEST_F(ImportReal, FailedImportKeepsBothFiles) {
  ASSERT_EQ(0, Run({"--import", dat_}).exit_code);  // the first database becomes the backup
  const std::string backup = ReadFile(home_ / "nesdbase.dat.bak");
  EXPECT_EQ(db_, backup);
  const std::string current = ReadFile(home_ / "nesdbase.dat");

  const std::string full = ReadFile(dat_);
  std::string cut = full.substr(0, full.size() / 2);
  cut = cut.substr(0, cut.rfind("\trom ("));  // a download broken off inside a game
  File("cut.dat", cut);
  File("empty.dat", "");
  File("bad crc.dat",
       "game (\n\tname \"A (USA)\"\n\trom ( name \"A (USA).unh\" size 16384 crc "
       "12-45678 )\n)\n");
  File("entities.xml",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE d [<!ENTITY a \"aaaa\"><!ENTITY b "
       "\"&a;&a;&a;&a;\">]>\n<datafile><game name=\"&b;\"/></datafile>\n");
  struct Case {
    const char* file;
    std::string error;
  };
  const Case cases[] = {
      {"cut.dat", "cut.dat:" +
                      std::to_string(1 + std::count(cut.begin(),
                                                    cut.begin() + static_cast<std::ptrdiff_t>(
                                                                      cut.rfind("game (")),
                                                    '\n')) +
                      ": the block opened here is not closed (a truncated file?)"},
      {"empty.dat", "empty.dat: no NES images in it (no \".nes\" or \".unh\" entries)"},
      {"bad crc.dat",
       "bad crc.dat:3: rom \"A (USA).unh\": crc \"12-45678\" is not 8 "
       "hexadecimal digits"},
      {"entities.xml",
       "entities.xml:2: document type with its own declarations (entities) is not accepted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const RunResult r = RunKelvap({"--import", c.file}, start_, home_);
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.err.find("kelvap: " + c.error + "\n")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("nothing written")) << r.err;
    EXPECT_EQ(current, ReadFile(home_ / "nesdbase.dat"));
    EXPECT_EQ(backup, ReadFile(home_ / "nesdbase.dat.bak"));
  }
}

// Four images made from real entries: a right NES 2.0 header, an iNES 1.0 header with a wrong
// mirroring bit, a header with text in its reserved bytes, and a NES 2.0 header for a record
// that knows only iNES 1.0 fields.
TEST_F(ImportReal, IdentifyRepairRenameAndSortAForgedCollection) {
  const std::vector<std::string> smb = RecordNamed("Super Mario Bros. (World)");
  const std::vector<std::string> pirates = RecordNamed("Pirates! (Germany)");
  const std::vector<std::string> mm3 = RecordNamed("Mega Man 3 (Europe) (Rev 1)");
  const std::vector<std::string> gyromite = RecordNamed("Gyromite (World)");
  ASSERT_EQ(9u, pirates.size());
  ASSERT_EQ(9u, mm3.size());
  ASSERT_EQ(8u, gyromite.size());

  std::string pirates_ines = FromHex(pirates[8]).substr(0, 7) + std::string(9, '\0');
  pirates_ines[6] ^= 0x01;  // mirroring flipped, NES 2.0 fields gone
  const std::string mm3_dirty = FromHex(mm3[8]).substr(0, 7) + "DiskDude!";
  const std::string gyromite_nes2 = FromHex("4e45531a020101080000000002000001");
  File("smb.nes", FromHex(smb[8]) + DataOf(smb));
  File("pirates.nes", pirates_ines + DataOf(pirates));
  File("mm3.nes", mm3_dirty + DataOf(mm3));
  File("gyro.nes", gyromite_nes2 + DataOf(gyromite));

  RunResult r = Run({"-c"});
  EXPECT_TRUE(HasLine(r.out, Row("n ", "smb.nes", "   0 V...   32kB    8kB JUE d445f698")))
      << r.out;
  EXPECT_TRUE(HasLine(r.out, Row("x ", "pirates.nes", "   1 VB..  128kB  128kB Ger 574e5f8b")))
      << r.out;
  EXPECT_TRUE(HasLine(r.out, Row("x ", "mm3.nes", "  68 H...  256kB  128kB   E 001388b3")))
      << r.out;
  EXPECT_TRUE(HasLine(r.out, Row("n ", "gyro.nes", "   0 V...   32kB    8kB JUE 023a5a32")))
      << r.out;

  r = Run({"-c", "-rep", "-ren"});
  EXPECT_EQ((Files{"Backup/mm3.bak", "Backup/pirates.bak", "Gyromite (World).nes",
                   "Mega Man 3 (Europe) (Rev 1).nes", "Pirates! (Germany).nes",
                   "Super Mario Bros. (World).nes"}),
            FilesUnder(start_))
      << r.out;
  // Repairs write the whole recovered header; a NES 2.0 header that agrees stays.
  EXPECT_EQ(FromHex(pirates[8]) + DataOf(pirates), ReadFile(start_ / "Pirates! (Germany).nes"));
  EXPECT_EQ(FromHex(mm3[8]) + DataOf(mm3), ReadFile(start_ / "Mega Man 3 (Europe) (Rev 1).nes"));
  EXPECT_EQ(gyromite_nes2 + DataOf(gyromite), ReadFile(start_ / "Gyromite (World).nes"));
  EXPECT_EQ(FromHex(smb[8]) + DataOf(smb), ReadFile(start_ / "Super Mario Bros. (World).nes"));

  fs::remove_all(start_ / "Backup");
  for (const std::string& rel : FilesUnder(start_)) {
    fs::last_write_time(start_ / rel, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  r = Run({"-c", "-sort"});
  EXPECT_EQ(
      (Files{"Europe/Mega Man 3 (Europe) (Rev 1).nes", "Europe/Pirates! (Germany).nes",
             "North America/Gyromite (World).nes", "North America/Super Mario Bros. (World).nes"}),
      FilesUnder(start_))
      << r.out;
  EXPECT_TRUE(HasLine(
      r.out, Row("* ", "Super Mario Bros. (World).nes", "   0 V...   32kB    8kB JUE d445f698")))
      << r.out;
}

// A catalogue's own text is quoted in errors; its control characters never reach the terminal.
TEST(Import, ErrorsQuoteCatalogueTextWithoutControlCharacters) {
  TempDir tmp;
  WriteFile(tmp.Make("start/bad.dat"),
            "game (\n\tname \"A\"\n\trom ( name \"A\x1b]0;pwned\x07.unh\" size 16384 crc "
            "zz\x1b[2J )\n)\n");
  fs::create_directories(tmp.path() / "home");
  const RunResult r = RunKelvap({"--import", "bad.dat"}, tmp.path() / "start", tmp.path() / "home");
  EXPECT_EQ(1, r.exit_code);
  EXPECT_NE(std::string::npos,
            r.err.find("rom \"A?]0;pwned?.unh\": crc \"zz?[2J\" is not 8 hexadecimal digits"))
      << r.err;
  EXPECT_EQ(std::string::npos, r.err.find('\x1b'));
  EXPECT_FALSE(fs::exists(tmp.path() / "home" / "nesdbase.dat"));
}

// A catalogue nested without end is an error that names its file and line; 30,000 levels once
// overflowed the stack.
TEST(Import, DeepNestingIsAnErrorWithItsLine) {
  TempDir tmp;
  std::string deep;
  for (int i = 0; i < 30000; ++i) {
    deep += "a (\n";
  }
  WriteFile(tmp.Make("start/deep.dat"), deep);
  fs::create_directories(tmp.path() / "home");
  const RunResult r =
      RunKelvap({"--import", "deep.dat"}, tmp.path() / "start", tmp.path() / "home");
  EXPECT_EQ(1, r.exit_code);
  EXPECT_NE(std::string::npos,
            r.err.find("kelvap: deep.dat:33: blocks nested more than 32 deep (a damaged file?)\n"))
      << r.err;
  EXPECT_FALSE(fs::exists(tmp.path() / "home" / "nesdbase.dat"));
}

using ImportDat = CollectionTest;

// A game with the headered and the headerless entry of one dump.
std::string DumpEntries(const std::string& name, std::uint64_t data_size, const std::string& crc,
                        const std::string& data_crc) {
  return "game (\n\tname \"" + name + "\"\n\trom ( name \"" + name + ".nes\" size " +
         std::to_string(data_size + 16) + " crc " + crc + " )\n\trom ( name \"" + name +
         ".unh\" size " + std::to_string(data_size) + " crc " + data_crc + " )\n)\n";
}

// Entries of sizes no header states become records of no known header at once (three of 15
// digits once kept the header search busy for hours), and a name's control characters become
// "_" (a 0x1A in one once ended the database for the loader, and every later record vanished).
TEST_F(ImportDat, ImpossibleSizesAndControlCharactersAreReported) {
  const std::string alpha = MakeImage({.prg = 2, .chr = 1, .flags7 = 0x08, .seed = 41});
  const std::string beta = MakeImage({.prg = 2, .chr = 1, .flags7 = 0x08, .seed = 42});
  std::string dat =
      DumpEntries("Alpha\x1a (USA)", alpha.size() - 16, CrcText(alpha), DataCrc(alpha)) +
      DumpEntries("Beta (USA)", beta.size() - 16, CrcText(beta), DataCrc(beta));
  for (const char* crc : {"00000001", "00000002", "00000003"}) {
    dat += DumpEntries(std::string("Huge ") + crc, 999999999991808, crc, crc);
  }
  File("nes.dat", dat);
  RunResult r = Run({"--import", "nes.dat"});
  EXPECT_TRUE(HasLine(r.out, "Records written:                  5")) << r.out;
  EXPECT_TRUE(HasLine(r.out,
                      "Records with no known header:     3  (identified and named; -rep leaves "
                      "them alone)"))
      << r.out;
  EXPECT_TRUE(HasLine(r.out, "Names with control characters:    1  (written with \"_\")")) << r.out;
  EXPECT_NE(std::string::npos, ReadFile(home_ / "nesdbase.dat").find(";Alpha_ (USA);"));

  File("alpha.nes", alpha);
  File("beta.nes", beta);
  r = Run({"-c"});
  EXPECT_TRUE(
      HasLine(r.out, Row("n ", "alpha.nes", "   0 H...   32kB    8kB  U  " + DataCrc(alpha))))
      << r.out;
  EXPECT_TRUE(HasLine(r.out, Row("n ", "beta.nes", "   0 H...   32kB    8kB  U  " + DataCrc(beta))))
      << r.out;
}

// A DAT lists a dump that ends in part of an 8 KB unit (4 KB of PRG, a 1 KB extra chip) by the
// checksum of all its data. Such a dump is found by it, and its last bytes are its own: no
// header or trailing-bytes fault, nothing cut off by -rep, which leaves the image as it is.
TEST_F(ImportDat, DumpOfNoWholeUnitsIsFoundAndKeptWhole) {
  const std::string small = MakeHeader(1, 0, 0, 0) + std::string(4096, 'a');
  const std::string extra = MakeHeader(2, 0, 0, 0) + std::string(32768 + 1024, 'b');
  File("nes.dat",
       DumpEntries("Small (World) (Unl)", 4096, CrcText(small), CrcText(small.substr(16))) +
           DumpEntries("Extra (Taiwan)", 33792, CrcText(extra), CrcText(extra.substr(16))));
  RunResult r = Run({"--import", "nes.dat"});
  EXPECT_TRUE(HasLine(r.out,
                      "Records with no known header:     2  (identified and named; -rep leaves "
                      "them alone)"))
      << r.out;
  const std::string small_crc = CrcText(small.substr(16));
  const std::string extra_crc = CrcText(extra.substr(16));
  File("small.nes", small);
  File("extra.nes", extra);
  r = Run({"-c", "-rep"});
  EXPECT_TRUE(HasLine(r.out, Row("n ", "extra.nes", "   0 H...   32kB  ----- Asi " + extra_crc)))
      << r.out;
  EXPECT_TRUE(HasLine(r.out, Row("n ", "small.nes", "   0 H...   16kB  ----- JUE@" + small_crc)))
      << r.out;
  EXPECT_EQ(small, ReadFile(start_ / "small.nes"));
  EXPECT_EQ(extra, ReadFile(start_ / "extra.nes"));
}

// The status mark of `name`'s listing line, or "" when it has none.
std::string MarkOf(const std::string& out, const std::string& name) {
  for (const std::string& line : Split(out, '\n')) {
    if (line.size() > 2 + name.size() && line.compare(2, name.size() + 1, name + " ") == 0) {
      return line.substr(0, 2);
    }
  }
  return "";
}

// Images forged from records the DAT alone gives no header: sizes of no whole 8 KB units, PRG
// sizes such as 144 KB, games listed only without a header. Their headers state the data as
// PRG banks, short of the data or beyond it. None is unknown or bad: they are found, named,
// sorted and counted like any other, and -rep leaves them as they are.
TEST_F(ImportReal, ImagesOfNoKnownHeaderAreFoundLikeAnyOther) {
  ASSERT_EQ(0, Run({"--import", dat_}).exit_code);
  const std::string db = ReadFile(home_ / "nesdbase.dat");
  const std::map<std::string, std::uint64_t> sizes = HeaderlessEntries(ReadFile(dat_));
  const std::set<std::string> headerless_only = {
      "1993 290-in-1 (Asia) (En) (Pirate)",
      "Super Gun Game 1992 Puzzle Edition 36-in-1 (China) (Pirate)"};
  std::map<std::uint64_t, int> per_size;
  std::map<std::string, std::string> forged;  // file name -> record name
  std::vector<std::string> crcs;
  for (const std::string& line : Split(db, '\n')) {
    const std::vector<std::string> fields = Split(line.substr(0, line.find('\r')), ';');
    if (line.empty() || line[0] != '?') {
      continue;
    }
    const std::string crc = fields[0].substr(1);
    const std::uint64_t size = sizes.at(crc);
    if (size > 400 * 1024 || (per_size[size]++ >= 2 && headerless_only.count(fields[2]) == 0)) {
      continue;
    }
    const int prg = std::max(1, static_cast<int>(size / 16384));
    const int chr = static_cast<int>(size % 16384 / 8192);
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
      data[i] = static_cast<char>((i * 13 + size) & 0xFF);
    }
    const std::string file = "f" + std::to_string(100 + forged.size()) + ".nes";
    File(file, MakeHeader(prg, chr, 0x10, 0) + WithCrc(data, crc));
    forged[file] = fields[2];
    crcs.push_back(crc);
  }
  ASSERT_GT(forged.size(), 40u);
  EXPECT_TRUE(std::count(crcs.begin(), crcs.end(), "5ee4a9fc")) << "4 KB of data";
  EXPECT_EQ(1, per_size.count(147456)) << "144 KB: 9 PRG banks";
  fs::copy_file(start_ / "f100.nes", start_ / "zz copy.nes");

  RunResult r = Run({"-c", "-i"});
  for (const auto& [file, name] : forged) {
    EXPECT_EQ("n ", MarkOf(r.out, file)) << file << " " << name;
  }
  EXPECT_EQ("d ", MarkOf(r.out, "zz copy.nes"));
  EXPECT_NE(std::string::npos,
            r.out.find(std::to_string(forged.size() + 1) + " ROMs found\n" +
                       std::to_string(forged.size() + 1) + " ROMs found in database\n"))
      << r.out;
  const auto notes = [](const std::string& out) {
    int count = 0;
    for (std::size_t at = 0; (at = out.find("Header not known to the database: left as it is",
                                            at)) != std::string::npos;
         ++at) {
      ++count;
    }
    return count;
  };
  EXPECT_EQ(static_cast<int>(forged.size()) + 1, notes(r.out))
      << "each under the database's line, the second copy's too";
  EXPECT_TRUE(fs::exists(start_ / "Dupes" / "zz copy.nes"));
  fs::remove_all(start_ / "Dupes");

  std::map<std::string, std::string> before;
  for (const auto& [file, name] : forged) {
    before[file] = ReadFile(start_ / file);
  }
  r = Run({"-c", "-rep"});
  EXPECT_EQ(static_cast<int>(forged.size()), notes(r.out));
  for (const auto& [file, name] : forged) {
    EXPECT_EQ(before[file], ReadFile(start_ / file)) << file;
  }
  EXPECT_FALSE(fs::exists(start_ / "Backup"));

  r = Run({"-c", "-ren", "-sort", "--dry-run"});
  EXPECT_EQ(std::string::npos, r.out.find("Unknown")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Bad")) << r.out;
  r = Run({"-c", "-ren", "-sort"});
  const Files placed = FilesUnder(start_);
  ASSERT_EQ(forged.size(), placed.size()) << r.out;
  std::set<std::string> names;
  for (const std::string& path : placed) {
    EXPECT_EQ(std::string::npos, path.find("Unknown/")) << path;
    EXPECT_EQ(std::string::npos, path.find("Bad/")) << path;
    names.insert(path.substr(path.rfind('/') + 1));
  }
  for (const auto& [file, name] : forged) {
    EXPECT_EQ(1u, names.count(name + ".nes")) << name;
  }

  r = Run({"-c", "-sub", "-missing"});
  const std::string missing = ReadFile(start_ / "nes_miss.txt");
  for (const std::string& crc : crcs) {
    EXPECT_EQ(std::string::npos, missing.find(crc)) << crc;
  }
  EXPECT_NE(std::string::npos, missing.find("      ?      ? ")) << "others still missing";
}

}  // namespace
}  // namespace kelvap::test
