/*
 * Gives ParseDatabase text built in memory, or writes it to a temporary file for LoadDatabase, and
 * checks the records, size fixes, PRG index, load problems and warnings that come out. Most tests
 * build lines with Line and then check lookups against the record numbers that sorting by image
 * checksum gives. FindByImageCrc, FindByPrgCrc and FindHeaderless are each checked on edge cases:
 * equal checksums, empty databases, values just beside a record's, and a malformed field 2. The
 * RealData tests read shared reference files and skip, or fail, when those files are absent.
 */
#include "database/nes_database.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

namespace fs = std::filesystem;

// A database line with only the checksums and a name.
std::string Line(const std::string& crc, const std::string& prg, const std::string& name) {
  // Fields 4 to 7 give byte 6 = 0, byte 7 = 0, one PRG bank and one CHR bank; the line ends in LF
  // and carries the tag letter U.
  return crc + ";" + prg + ";" + name + ";0;0;1;1;U\n";
}

TEST(ParseDatabase, SizeFixLineAsLineSeven) {
  std::string text;
  for (int i = 1; i <= 6; ++i) {
    // Checksums "00000001" to "00000006" all sort below "0a1b2c3d", so the size-fix line stays
    // record 7 after sorting.
    text += Line("0000000" + std::to_string(i), "1000000" + std::to_string(i), "Game");
  }
  text += "0a1b2c3d;1c2d3e4f*16,0;Example (U);1;0;32;0;U\r\n";
  const Database db = ParseDatabase(text);
  ASSERT_EQ(7, db.DbCount());
  const TNesDbRec& rec = db.Record(7);
  EXPECT_EQ("0a1b2c3d", rec.ImageCrc);
  EXPECT_EQ("Example (U)", rec.Name);
  EXPECT_EQ("U", rec.TagLetters);
  EXPECT_FALSE(rec.Seen);
  // Fields 4 to 7 ("1;0;32;0") land as byte 6, byte 7, PRG, CHR, so the array reads signature, 32,
  // 0, 1, 0.
  const std::array<std::uint8_t, 8> header{'N', 'E', 'S', 0x1A, 32, 0, 1, 0};
  EXPECT_EQ(header, rec.Header);
  ASSERT_EQ(1, db.FixCount());
  EXPECT_EQ(1, rec.FixIndex);
  EXPECT_EQ(16, db.FixPrgCount[0]);
  EXPECT_EQ(0, db.FixChrCount[0]);
  // The index entry is the checksum part of field 2, before the "*", followed by the record
  // number: "1c2d3e4f" + "7".
  EXPECT_NE(db.PrgCrcIndex.end(),
            std::find(db.PrgCrcIndex.begin(), db.PrgCrcIndex.end(), "1c2d3e4f7"));
  EXPECT_EQ(7, FindByPrgCrc(db, "1c2d3e4f"));
}

TEST(ParseDatabase, SizeFixCounts) {
  struct Case {
    const char* field2;
    int prg;
    int chr;
  };
  const Case cases[] = {
      {"1c2d3e4f*8", 0, 8},      // no comma: only the CHR count
      {"1c2d3e4f*16,0", 16, 0},  // both counts
      {"1c2d3e4f*300,12x", 44, 12}, {"1c2d3e4f*", 0, 0}, {"*2,1", 2, 1},  // no checksum part
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field2);
    // Each case builds a one-record database, so the fix is always fix 1 and record 1.
    const Database db = ParseDatabase(std::string("0a1b2c3d;") + c.field2 + ";Fix;0;0;0;0;");
    ASSERT_EQ(1, db.FixCount());
    EXPECT_EQ(1, db.Record(1).FixIndex);
    EXPECT_EQ(c.prg, db.FixPrgCount[0]);
    EXPECT_EQ(c.chr, db.FixChrCount[0]);
  }
}

TEST(ParseDatabase, NumericFieldsKeepLowEightBits) {
  struct Case {
    const char* field;
    int value;
  };
  // Each value is cut to 8 bits: 256 wraps to 0, -1 becomes 255, and a leading space or "+" is
  // accepted. Reading stops at the first non-digit, so "x12" gives 0, and the 42-digit value keeps
  // only its last 8 bits, 7.
  const Case cases[] = {
      {"300", 44}, {"12x", 12},
      {"", 0},     {"x12", 0},
      {"  7", 7},  {"255", 255},
      {"256", 0},  {"-1", 255},
      {"+5", 5},   {"100000000000000000000000000000000000000007", 7},  // no overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    const std::string f = c.field;
    // The same text goes into fields 4 to 7, so all four header bytes must come out equal to the
    // case's value.
    const Database db = ParseDatabase("0a1b2c3d;;N;" + f + ";" + f + ";" + f + ";" + f + ";U");
    const auto v = static_cast<std::uint8_t>(c.value);
    const std::array<std::uint8_t, 8> header{'N', 'E', 'S', 0x1A, v, v, v, v};
    EXPECT_EQ(header, db.Record(1).Header);
  }
}

TEST(ParseDatabase, TextFieldsAreCut) {
  const std::string long_name(300, 'n');
  const std::string long_tags(300, 'U');
  const Database db =
      ParseDatabase("0a1b2c3d99;;" + long_name + ";0;0;0;0;" + long_tags + ";ignored;too");
  const TNesDbRec& rec = db.Record(1);
  EXPECT_EQ("0a1b2c3d", rec.ImageCrc);
  EXPECT_EQ(std::string(255, 'n'), rec.Name);
  EXPECT_EQ(std::string(255, 'U'), rec.TagLetters);
}

TEST(ParseDatabase, LinesAndRecordNumbers) {
  const std::string a = "aaaaaaaa;b;A;0;0;1;0";
  const std::string c = "cccccccc;d;C;0;0;1;0";
  struct Case {
    const char* why;
    std::string text;
    int count;
  };
  // Each case also expects one PRG index entry per record, even though field 2 holds the
  // one-character "b" or "d".
  const Case cases[] = {
      {"empty text", "", 0},
      {"final line end gives no extra record", a + "\n", 1},
      {"final line without line end counts", a + "\n" + c, 2},
      {"CR LF", a + "\r\n" + c + "\r\n", 2},
      {"a blank line is no record", "\n", 0},
      {"0x1A in a name hides no later record", "aaaaaaaa;b;A\x1a;0;0;1;0\n" + c + "\n", 2},
      {"0x1A at the end of the last line", a + "\n" + c + "\x1a\n", 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.why);
    const Database db = ParseDatabase(k.text);
    EXPECT_EQ(k.count, db.DbCount());
    EXPECT_EQ(static_cast<std::size_t>(k.count), db.PrgCrcIndex.size());
    EXPECT_EQ(0, db.problems.SkippedLines);
  }
  // The CR before the LF is dropped and the 0x1A stays in the name. In the last line the 0x1A
  // trails field 7, where numeric reading stops at it.
  const Database db = ParseDatabase("aaaaaaaa;b;A\x1a;0;0;1;0\r\n" + c + "\x1a\n");
  EXPECT_EQ("A\x1a", db.Record(1).Name);
  EXPECT_EQ("d", db.Record(2).PrgCrc);
}

TEST(ParseDatabase, BlankLinesArePassedOverQuietly) {
  // Read as a record, a blank line in the middle hid the record before it from the lookup.
  const Database db = ParseDatabase(Line("11111111", "aaaaaaaa", "One") + "\n  \t\n" +
                                    Line("33333333", "cccccccc", "Three") + "\n");
  ASSERT_EQ(2, db.DbCount());
  EXPECT_EQ(0, db.problems.SkippedLines);
  EXPECT_EQ(1, FindByImageCrc(db, "11111111"));
  EXPECT_EQ(2, FindByImageCrc(db, "33333333"));
  EXPECT_EQ(2, FindByPrgCrc(db, "cccccccc"));
  EXPECT_EQ(1, FindByPrgCrc(db, "aaaaaaaa"));
}

TEST(ParseDatabase, OutOfOrderFileIsSorted) {
  // Lines swapped, a size fix among them, and two records of one checksum in file order.
  const Database db = ParseDatabase(
      Line("33333333", "cccccccc", "Three") + "11111111;aaaaaaaa*8,1;Fix;0;0;16;1;U\n" +
      Line("22222222", "bbbbbbbb", "Two first") + Line("22222222", "dddddddd", "Two second"));
  ASSERT_EQ(4, db.DbCount());
  EXPECT_EQ(0, db.problems.SkippedLines);
  // Sorting is stable: the two "22222222" records keep their file order as records 2 and 3.
  const char* const names[] = {"Fix", "Two first", "Two second", "Three"};
  for (int r = 1; r <= 4; ++r) {
    EXPECT_EQ(names[r - 1], db.Record(r).Name);
    EXPECT_FALSE(db.Record(r).Seen);
  }
  EXPECT_EQ(4, FindByImageCrc(db, "33333333"));
  EXPECT_EQ(1, FindByImageCrc(db, "11111111"));
  EXPECT_EQ(4, FindByPrgCrc(db, "cccccccc"));
  EXPECT_EQ(1, FindByPrgCrc(db, "aaaaaaaa"));
  EXPECT_EQ(3, FindByPrgCrc(db, "dddddddd"));
  EXPECT_EQ(1, db.Record(1).FixIndex);
  EXPECT_EQ(8, db.FixPrgCount[0]);
  EXPECT_EQ(1, db.FixChrCount[0]);
}

TEST(ParseDatabase, LinesThatAreNoRecordAreSkippedAndTheFirstNamed) {
  struct Case {
    const char* why;
    std::string line;
    std::string reason;
  };
  const std::string no_checksum = "field 1 is not an 8-digit checksum";
  const Case cases[] = {
      {"a name where the checksum belongs", "Some Game;;Name;0;0;1;0;U", no_checksum},
      {"seven hex digits", "0a1b2c3;;Name;0;0;1;0;U", no_checksum},
      {"the header fields cut short", "0a1b2c3d;;Name;0;0;1",
       "6 fields where at least 7 are needed"},
      {"a checksum alone", "0a1b2c3d", "1 field where at least 7 are needed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Database db =
        ParseDatabase(Line("00000001", "", "A") + c.line + "\n" + Line("ffffffff", "", "B"));
    EXPECT_EQ(2, db.DbCount());
    EXPECT_EQ(1, db.problems.SkippedLines);
    EXPECT_EQ(2, db.problems.FirstLine);
    EXPECT_EQ(c.reason, db.problems.FirstReason);
  }

  // What the loader always took in as a record still loads without a word; capitals match.
  const Database quiet = ParseDatabase(
      "0A1B2C3D;1C2D3E4F;Capitals;0;0;1;0;U\n1b2c3d4e;;No tags;0;0;1;0\n"
      "2c3d4e5f;;Loose numbers; 1;;2x;0;U\n3d4e5f6099;;Long checksum;0;0;1;0;U;extra\n");
  EXPECT_EQ(4, quiet.DbCount());
  EXPECT_EQ(0, quiet.problems.SkippedLines);
  EXPECT_EQ(1, FindByImageCrc(quiet, "0a1b2c3d"));
  EXPECT_EQ(1, FindByPrgCrc(quiet, "1c2d3e4f"));
  EXPECT_EQ(4, FindByImageCrc(quiet, "3d4e5f60"));
  EXPECT_EQ("", LoadWarning("/home/nesdbase.dat", quiet.problems));

  const Database several = ParseDatabase("junk\n\n" + Line("00000001", "", "A") + "x;y\nz\n");
  EXPECT_EQ(1, several.DbCount());
  EXPECT_EQ("/home/nesdbase.dat line 1: field 1 is not an 8-digit checksum; 3 lines skipped",
            LoadWarning("/home/nesdbase.dat", several.problems));
}

// "?" before the checksum marks a record whose header is not known. It is found by its
// checksum and gives its name and tags, but never a header from its fields, nor a PRG checksum
// that would take it for the record of a bad-CHR copy.
TEST(ParseDatabase, RecordOfNoKnownHeader) {
  const Database db =
      ParseDatabase("?0A1B2C3D;1c2d3e4f;Odd (Japan);64;8;9;0;J;4e45531a090040080000000000000000\n" +
                    Line("00000001", "", "A") + "?;;Short\n??1b2c3d4e;;Twice marked;;;;;U\n");
  ASSERT_EQ(2, db.DbCount());
  EXPECT_EQ(2, db.problems.SkippedLines);
  EXPECT_TRUE(db.Record(1).HeaderKnown);
  const int r = FindByImageCrc(db, "0a1b2c3d");
  ASSERT_EQ(2, r);
  EXPECT_FALSE(db.Record(r).HeaderKnown);
  EXPECT_FALSE(db.Record(r).FullHeader.has_value());
  // A "?" record puts no entry in the PRG index, so its field-2 checksum finds nothing.
  EXPECT_EQ(0, FindByPrgCrc(db, "1c2d3e4f"));
  std::string name;
  TNesHdr hdr;
  GetDbRecord(db, r, name, hdr);
  EXPECT_EQ("Odd (Japan)", name);
  // The tag J sets the first of the ten tag characters. Mapper and PRG count come out 0 because a
  // "?" record's header fields are not read.
  EXPECT_EQ("1000000000", hdr.Tags);
  EXPECT_EQ(0, hdr.MapperNumber());
  EXPECT_EQ(0, hdr.PrgCount);
}

TEST(ParseDatabase, DatFileInItsPlaceLoadsNothing) {
  const std::string clrmamepro = "a DAT file in clrmamepro format";
  const std::string xml = "a DAT file in XML format";
  struct Case {
    std::string text;
    std::string kind;
  };
  // Detection must work after a leading blank line, a UTF-8 byte order mark, or leading spaces. An
  // XML file that is not a datafile gets the plainer kind "an XML file".
  const Case cases[] = {
      {"clrmamepro (\n\tname \"Nintendo - NES\"\n)\n\ngame (\n\tname \"X\"\n)\n", clrmamepro},
      {"\r\ngame\r\n( name \"X\" rom ( name \"X.nes\" size 40976 crc 0A1B2C3D ) )\n", clrmamepro},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE datafile>\n<datafile>\n", xml},
      {"  <datafile>\n<game name=\"X\"/>\n</datafile>\n", xml},
      {"<?xml version=\"1.0\"?>\n<database version=\"1.0\">\n", "an XML file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Database db = ParseDatabase(c.text);
    EXPECT_EQ(0, db.DbCount());
    EXPECT_EQ(c.kind, db.problems.DatKind);
    EXPECT_EQ(0, db.problems.SkippedLines);
  }
  EXPECT_EQ(
      "/home/nesdbase.dat is a DAT file in clrmamepro format, not a database: no records "
      "loaded. Give it another name and build the database from it with: kelvap --import FILE",
      LoadWarning("/home/nesdbase.dat", ParseDatabase(cases[0].text).problems));
}

TEST(ParseDatabase, NinthFieldHoldsTheFullHeader) {
  // Mapper 4 submapper 1, 16 PRG banks, 8 KB PRG-RAM, expansion device 1; fields 4-7 agree.
  const std::string nes20 = "4e45531a100040081000070000000001";
  // Fields 4 to 7 are "64;8;16;0". The "disagrees with field 6" case changes only the PRG count to
  // 8, and that alone is enough to drop the ninth field.
  const std::string fields = "0a1b2c3d;;Game;64;8;16;0;U;";
  struct Case {
    const char* why;
    std::string line;
    bool full;
    bool exact;
  };
  const Case cases[] = {
      {"NES 2.0 header", fields + nes20, true, true},
      {"in capitals", fields + "4E45531A100040081000070000000001", true, true},
      {"an iNES 1.0 header", "0a1b2c3d;;Game;64;0;16;0;U;4e45531a100040000000000000000000", true,
       false},
      {"31 digits", fields + nes20.substr(1), false, false},
      {"no signature", fields + "4e45531b100040081000070000000001", false, false},
      {"disagrees with field 6", "0a1b2c3d;;Game;64;8;8;0;U;" + nes20, false, false},
      {"other text", fields + "ignored", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Database db = ParseDatabase(c.line);
    ASSERT_EQ(1, db.DbCount());
    EXPECT_EQ(0, db.problems.SkippedLines);
    EXPECT_EQ(c.full, db.Record(1).FullHeader.has_value());
    EXPECT_EQ(c.exact, RecordHasExactHeader(db.Record(1)));
  }
  std::string name;
  TNesHdr hdr;
  // With the full header kept, GetDbRecord takes the submapper, PRG-RAM and expansion device from
  // it, which fields 4 to 7 cannot carry.
  GetDbRecord(ParseDatabase(fields + nes20), 1, name, hdr);
  EXPECT_EQ(4, hdr.MapperNumber());
  EXPECT_EQ(1, hdr.Nes20().Submapper);
  EXPECT_EQ(8192u, hdr.Nes20().PrgRam);
  EXPECT_EQ(1, hdr.Nes20().ExpansionDevice);
  EXPECT_EQ("0100000000", hdr.Tags);
}

// A missing database is not created: an empty file hid that one must be imported. The warning
// says how to make one, wherever nothing else has told why the database is empty.
TEST(LoadDatabase, MissingOrEmptyDatabaseTellsHowToMakeOne) {
  test::TempDir dir;
  const fs::path path = dir.path() / "nesdbase.dat";
  // Loading a missing file must not create one at the path; the check after this confirms nothing
  // was written.
  const Database missing = LoadDatabase(path.string());
  EXPECT_EQ(0, missing.DbCount());
  EXPECT_FALSE(fs::exists(path));
  const std::string how =
      ": every image shows as unknown. Make the database from a DAT with: kelvap --import "
      "FILE.dat (see \"Files\" in the README)";
  const std::string at = "/h/nesdbase.dat";
  EXPECT_EQ("there is no database (no /h/nesdbase.dat)" + how,
            NoRecordsWarning(at, missing));
  // Blank lines only and skipped lines only both give "holds no record". A DAT file gives no
  // warning here because LoadWarning already named it.
  EXPECT_EQ("/h/nesdbase.dat holds no record" + how,
            NoRecordsWarning(at, ParseDatabase("\r\n \r\n")));
  EXPECT_EQ("/h/nesdbase.dat holds no record" + how,
            NoRecordsWarning(at, ParseDatabase("junk\n")));
  EXPECT_EQ("", NoRecordsWarning(at, ParseDatabase("clrmamepro (\n)\n")));  // told as a DAT
  EXPECT_EQ("", NoRecordsWarning(at, ParseDatabase(Line("00000001", "", "A"))));
}

TEST(LoadDatabase, ReadsTheFile) {
  test::TempDir dir;
  const fs::path path = dir.path() / "nesdbase.dat";
  test::WriteFile(path, "0a1b2c3d;;A;0;0;1;0;U\r\n1b2c3d4e;;B;0;0;2;0;J");
  const Database db = LoadDatabase(path.string());
  ASSERT_EQ(2, db.DbCount());
  EXPECT_EQ("B", db.Record(2).Name);
}

// A file is read in pieces: lines, and a CR LF, cut between two of them are read as in one text.
TEST(LoadDatabase, PiecesOfTheFileReadAsOneText) {
  std::string text = "\xEF\xBB\xBF";
  for (int i = 0; i < 4000; ++i) {
    char crc[9];
    // Record 0's checksum is "00000000", so the name padded below belongs to the record that sorts
    // first.
    std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(i) * 2654435761u);
    text += Line(crc, "", "Game " + std::to_string(i) + std::string(i % 7, 'x'));
    text.insert(text.size() - 1, "\r");
    if (i == 2000) {
      text += "not a record\r\n";
    }
  }
  // A CR ends the first piece of 64 KB and its LF starts the second.
  const std::size_t cr = text.find("\r\n", 65536 - 200);
  // The padding moves the CR found after offset 65536 - 200 forward by 65535 - cr bytes, so it
  // lands on offset 65535, the last byte of the first 64 KB piece.
  text.insert(text.find("Game 0;") + 6, std::string(65535 - cr, 'y'));  // in the first name
  ASSERT_EQ(text.substr(65535, 2), "\r\n");
  // The last line has no line end, so it is the 4001st record and only the end of the text closes
  // it.
  text += "0badf00d;;Last without line end;0;0;1;0;U";
  test::TempDir dir;
  const fs::path path = dir.path() / "nesdbase.dat";
  test::WriteFile(path, text);
  const Database loaded = LoadDatabase(path.string());
  // The same text parsed whole is the reference: records, names cut to 255 characters and the
  // first skipped line number must all match what was read in pieces.
  const Database parsed = ParseDatabase(text);
  ASSERT_EQ(loaded.DbCount(), 4001);
  ASSERT_EQ(loaded.DbCount(), parsed.DbCount());
  for (int r = 1; r <= loaded.DbCount(); ++r) {
    ASSERT_EQ(loaded.Record(r).Name, parsed.Record(r).Name) << r;
    ASSERT_EQ(loaded.Record(r).ImageCrc, parsed.Record(r).ImageCrc) << r;
  }
  EXPECT_EQ(loaded.problems.SkippedLines, 1);
  EXPECT_EQ(loaded.problems.FirstLine, 2002);
  EXPECT_EQ(parsed.problems.FirstLine, 2002);
  EXPECT_GT(FindByImageCrc(loaded, "0badf00d"), 0);
}

// Taken for an empty database, a directory or FIFO in the file's place made every image unknown
// without a word. It is named, what it is too, and left as it is; a FIFO never holds the run.
TEST(LoadDatabase, RefusesWhatIsNoFileByName) {
  test::TempDir dir;
  const fs::path blocked = dir.path() / "directory.dat";
  fs::create_directory(blocked);
  const fs::path fifo = dir.path() / "fifo.dat";
  struct Case {
    fs::path path;
    const char* kind;
  };
  std::vector<Case> cases = {{blocked, "a directory"}};
  // MakeFifo reports whether a FIFO could be made; where it cannot, only the directory case runs.
  if (test::MakeFifo(fifo)) {  // POSIX only
    cases.push_back({fifo, "a FIFO"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    try {
      (void)LoadDatabase(c.path.string());
      ADD_FAILURE() << "loaded";
    } catch (const UnusableFileError& e) {
      EXPECT_EQ(c.path.string() + " is " + c.kind + ", not a database file: nothing was done",
                std::string(e.what()));
    }
    // The directory must still be a directory and the FIFO must still exist afterwards, so loading
    // changed neither.
    EXPECT_EQ(fs::is_directory(c.path), c.path == blocked);
    EXPECT_TRUE(fs::exists(c.path));
  }
}

TEST(FindByImageCrc, OneRecord) {
  const Database db = ParseDatabase(Line("50000000", "60000000", "Only"));
  EXPECT_EQ(1, FindByImageCrc(db, "50000000"));
  EXPECT_EQ(0, FindByImageCrc(db, "40000000"));
  // Image and PRG lookups search separate tables, so one record's PRG checksum is never found by
  // an image lookup, nor the other way round.
  EXPECT_EQ(0, FindByImageCrc(db, "60000000"));
  EXPECT_EQ(1, FindByPrgCrc(db, "60000000"));
  EXPECT_EQ(0, FindByPrgCrc(db, "50000000"));
  EXPECT_EQ(0, FindByPrgCrc(db, "70000000"));
}

TEST(FindByImageCrc, EveryRecordAndNothingBetween) {
  std::string text;
  for (int i = 1; i <= 9; ++i) {
    // Image checksums rise with i while PRG checksums fall, so the PRG index holds the records in
    // reverse order and both bisections are exercised.
    text += Line(std::to_string(i) + "0000000", std::to_string(10 - i) + "1111111", "G");
  }
  const Database db = ParseDatabase(text);
  for (int i = 1; i <= 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i, FindByImageCrc(db, std::to_string(i) + "0000000"));
    EXPECT_EQ(i, FindByPrgCrc(db, std::to_string(10 - i) + "1111111"));
    // Each miss lies just above a present checksum, between two records, where a bisection that
    // stops one step early would go wrong.
    EXPECT_EQ(0, FindByImageCrc(db, std::to_string(i) + "0000001"));
    EXPECT_EQ(0, FindByPrgCrc(db, std::to_string(i) + "1111112"));
  }
  EXPECT_EQ(0, FindByImageCrc(db, "00000000"));
  EXPECT_EQ(0, FindByImageCrc(db, "ffffffff"));
  EXPECT_EQ(0, FindByImageCrc(Database{}, "00000000"));
  EXPECT_EQ(0, FindByPrgCrc(Database{}, "00000000"));
}

TEST(FindByImageCrc, EqualChecksumsGiveTheFirstProbed) {
  // Seven records, three alike at the front: the probes go 4, then 2, which matches.
  const Database db = ParseDatabase(Line("aaaaaaaa", "", "1") + Line("aaaaaaaa", "", "2") +
                                    Line("aaaaaaaa", "", "3") + Line("bbbbbbbb", "", "4") +
                                    Line("cccccccc", "", "5") + Line("dddddddd", "", "6") +
                                    Line("eeeeeeee", "", "7"));
  EXPECT_EQ(2, FindByImageCrc(db, "aaaaaaaa"));
}

// A headerless file is the record's data: found by its checksum, and by its size where the
// record knows it (its header's banks and trainer, or field 9 of a "?" record).
TEST(FindHeaderless, ChecksumAndSize) {
  const std::string text =
      "10000000;;Banks;4;0;2;1;U\n"                // trainer, 2 PRG banks, 1 CHR bank
      "20000000;20000001*1,0;Fix;0;0;2;0;U\n"      // a size fix names a faulty dump
      "?30000000;;Sized;;;;;J;4096\n"              // no header, 4 KB of data
      "?40000000;;Unsized;;;;;J\n";                // no header, size not known (older import)
  const Database db = ParseDatabase(text);
  struct Case {
    const char* why;
    const char* crc;
    std::uint64_t size;
    bool found;
  };
  const Case cases[] = {
      {"the header's size", "10000000", 512 + 2 * 16384 + 8192, true},
      {"other size", "10000000", 2 * 16384 + 8192, false},
      {"a size fix", "20000000", 2 * 16384, false},
      {"field 9's size", "30000000", 4096, true},
      {"not field 9's size", "30000000", 8192, false},
      {"size not known: the checksum alone", "40000000", 12345, true},
      {"no such checksum", "50000000", 4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const int r = FindHeaderless(db, c.crc, c.size);
    EXPECT_EQ(c.found, r > 0);
    if (c.found) {
      EXPECT_EQ(r, FindByImageCrc(db, c.crc));
    }
  }
  // A record of unknown size lets every size through to the checksum; without one only the
  // records' sizes pass.
  EXPECT_TRUE(SomeRecordHasDataSize(db, 12345));
  EXPECT_FALSE(SomeRecordHasDataSize(db, kMaxImageBytes + 1));
  const Database sized = ParseDatabase(text.substr(0, text.rfind("?4")));
  EXPECT_TRUE(SomeRecordHasDataSize(sized, 4096));
  EXPECT_TRUE(SomeRecordHasDataSize(sized, 512 + 2 * 16384 + 8192));
  EXPECT_FALSE(SomeRecordHasDataSize(sized, 12345));
  EXPECT_FALSE(SomeRecordHasDataSize(Database{}, 4096));
}

TEST(FindByPrgCrc, EqualChecksumsLieInTheOrderOfTheirNumberTexts) {
  std::string text;
  for (int r = 1; r <= 12; ++r) {
    const bool twin = r == 7 || r == 12;
    // Records 10 to 12 get 8-character checksums "00000010" to "00000012". Records 7 and 12 share
    // the PRG checksum "55555555".
    text += Line(r < 10 ? "0000000" + std::to_string(r) : "000000" + std::to_string(r),
                 twin ? "55555555" : std::to_string(r % 10) + "0000000", "G");
  }
  const Database db = ParseDatabase(text);
  // Index entries sort as text, so "5555555512" comes before "555555557": '1' is below '7' at the
  // ninth character.
  const auto at12 = std::find(db.PrgCrcIndex.begin(), db.PrgCrcIndex.end(), "5555555512");
  ASSERT_NE(db.PrgCrcIndex.end(), at12);
  EXPECT_EQ("555555557", *(at12 + 1));
  // Entries 7 to 10 are 500000005, 5555555512, 555555557, 600000006: the probes go to
  // entries 7, 10 and then 8, which is record 12.
  EXPECT_EQ(12, FindByPrgCrc(db, "55555555"));
}

TEST(FindByPrgCrc, MalformedFieldTwoNeverNamesAnotherRecord) {
  // Record 1234 with a five-character field 2 makes the entry "abcde1234", whose first eight
  // characters look like a checksum and whose digits after them would name record 4.
  std::string text;
  for (int r = 1; r <= 1234; ++r) {
    // Records 1 to 1233 are filler with an empty field 2, so record 1234 keeps its number after
    // sorting, being the only "ffffffff".
    text += r == 1234 ? Line("ffffffff", "abcde", "Short") : Line("00000000", "", "Filler");
  }
  const Database db = ParseDatabase(text);
  ASSERT_EQ(1234, db.DbCount());
  // The lookup must check record 4's own PRG checksum, which is empty, and give 0 rather than take
  // the digits after the eighth character.
  EXPECT_EQ(0, FindByPrgCrc(db, "abcde123"));
}

TEST(GetDbRecord, NameHeaderAndTags) {
  // Byte 6 = 69 = 0x45: bit 0 sets vertical mirroring, bit 2 a trainer, and the upper nibble 4 the
  // mapper's low bits. Byte 7 = 0.
  const Database db = ParseDatabase("0a1b2c3d;;Example <Game> (U);69;0;8;16;UB");
  std::string name;
  TNesHdr hdr;
  GetDbRecord(db, 1, name, hdr);
  EXPECT_EQ("Example <Game> (U)", name);
  EXPECT_TRUE(hdr.IsINes());
  EXPECT_EQ(8, hdr.PrgCount);
  EXPECT_EQ(16, hdr.ChrCount);
  EXPECT_EQ(4, hdr.MapperNumber());
  EXPECT_EQ(1, hdr.Mirroring);
  EXPECT_EQ(1, hdr.Trainer);
  EXPECT_TRUE(hdr.ReservedClean());
  // U sets the second tag character and B the ninth.
  EXPECT_EQ("0100000010", hdr.Tags);

  // Record 2 does not exist, so the out-of-range rule applies: empty name, zero header, all-zero
  // tags.
  GetDbRecord(db, 2, name, hdr);
  EXPECT_EQ("", name);
  EXPECT_FALSE(hdr.IsINes());
  EXPECT_EQ("0000000000", hdr.Tags);
}

TEST(ResolveOptionalText, BracketsAndDrop) {
  struct Case {
    const char* text;
    bool drop;
    const char* result;
  };
  const Case cases[] = {
      {"A <b> C <d>", true, "A  C "},
      {"A <b> C <d>", false, "A b C d"},
      {"x > <y>", true, "x > <y>"},  // a ">" before the first "<" stops at once
      {"no brackets", true, "no brackets"},
      {"open <end", true, "open <end"},
      {"a<b>c<d", true, "ac<d"},  // the second "<" has no ">" after it
      {"<>", true, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.drop ? " drop" : " keep"));
    EXPECT_EQ(c.result, ResolveOptionalText(c.text, c.drop));
  }
}

// Builds "nesdbase.dat" from the headerless entries of a real image list and finds them all.
TEST(RealData, NoIntroHeaderlessEntriesAreFound) {
  const std::string dat_path = test::SharedDataDir() + "/nointro-nes.dat";
  const std::string dat = test::ReadFile(dat_path);
  if (dat.empty()) {
    GTEST_SKIP() << "reference data not present: " << dat_path;
  }
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Each ROM line of the DAT gives its name from after `rom ( name "` up to the end of that line.
  while ((at = dat.find("rom ( name \"", at)) != std::string::npos) {
    const std::size_t name_start = at + 12;
    const std::size_t end = dat.find('\n', at);
    const std::string entry = dat.substr(name_start, end - name_start);
    at = end;
    const std::size_t unh = entry.find(".unh\" ");
    const std::size_t crc = entry.find(" crc ");
    // Only entries whose name ends in ".unh" and which carry a crc become records.
    if (unh == std::string::npos || crc == std::string::npos) {
      continue;
    }
    std::string checksum = entry.substr(crc + 5, 8);
    std::transform(checksum.begin(), checksum.end(), checksum.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    // Checksum, an empty field 2, the name without ".unh", zero header fields and an empty tag
    // field: eight fields.
    lines.push_back(checksum + ";;" + entry.substr(0, unh) + ";0;0;0;0;");
  }
  // Sorting the lines puts them in checksum order, since every line starts with its checksum;
  // lines end in CR LF as a written database's do.
  std::sort(lines.begin(), lines.end());
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  test::TempDir dir;
  const fs::path path = dir.path() / "nesdbase.dat";
  test::WriteFile(path, text);

  const Database db = LoadDatabase(path.string());
  ASSERT_EQ(static_cast<int>(lines.size()), db.DbCount());
  EXPECT_GT(db.DbCount(), 6500);
  for (int r = 1; r <= db.DbCount(); ++r) {
    const std::string& crc = db.Record(r).ImageCrc;
    // Equal checksums may be found at another record than r, so the check compares checksums, not
    // record numbers.
    const int found = FindByImageCrc(db, crc);
    ASSERT_GT(found, 0) << crc;
    ASSERT_EQ(crc, db.Record(found).ImageCrc);
  }
  EXPECT_EQ(1, FindByImageCrc(db, db.Record(1).ImageCrc));
  EXPECT_EQ(db.DbCount(), FindByImageCrc(db, db.Record(db.DbCount()).ImageCrc));
}

TEST(RealData, HomebrewImageIsFoundByBothChecksums) {
  const std::string image = test::ReadFile(test::TestDataDir() + "/efp.nes");
  // 16400 bytes is a 16-byte header and one 16 KB PRG bank; substr(16) takes everything after the
  // header.
  ASSERT_EQ(16400u, image.size());
  // One bank of PRG and no CHR: the PRG-section checksum is the image checksum.
  const std::string crc = test::CrcText(image.substr(16));
  std::vector<std::string> lines = {
      "00000000;00000000;Low;0;0;1;0;U",
      crc + ";" + crc + ";Escape from Pong;0;0;1;0;PD",
      "ffffffff;ffffffff;High;0;0;1;0;U",
  };
  // The low and high records bracket the image's checksum, so after sorting it lies between them
  // whatever its value.
  std::sort(lines.begin(), lines.end());
  const Database db = ParseDatabase(lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n");
  const int r = FindByImageCrc(db, crc);
  ASSERT_GT(r, 0);
  EXPECT_EQ("Escape from Pong", db.Record(r).Name);
  EXPECT_EQ(r, FindByPrgCrc(db, crc));
}

}  // namespace
}  // namespace kelvap
