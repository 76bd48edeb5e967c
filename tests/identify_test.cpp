// End-to-end: the real binary identifies generated and real images through a database it reads
// from its home directory, reports what is wrong, writes database lines and the missing list.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

// Adds nothing to CollectionTest: each test below builds images, a database and files with the
// inherited helpers, runs the binary once or more through Run, and checks its output and the files
// under start_ and home_.
class Identify : public CollectionTest {};

// Eight images against five records, so that each status mark appears: right (*), second copy (d),
// bad header (x), known under another name (n), unknown (?) and the "b" of three.nes, which has 48
// KB of PRG and no record.
TEST_F(Identify, StatusesRegionColumnsAndSummary) {
  const std::string alpha = MakeImage({.prg = 1, .chr = 1, .seed = 1});
  const std::string beta = MakeImage({.prg = 2, .chr = 1, .flags6 = 0x41, .seed = 2});
  const std::string gamma = MakeImage({.prg = 2, .chr = 0, .flags6 = 0x02, .seed = 3});
  // flags6 0x12 puts mapper 1 in the high nibble and sets the battery bit, so the row reads "   1
  // HB.."; 8 PRG banks and 16 CHR banks give 128kB and 128kB.
  const std::string delta = MakeImage({.prg = 8, .chr = 16, .flags6 = 0x12, .seed = 4});
  const std::string eps = MakeImage({.prg = 1, .chr = 0, .seed = 5});
  const std::string zeta = MakeImage({.prg = 1, .chr = 1, .seed = 6});
  const std::string three = MakeImage({.prg = 3, .chr = 1, .seed = 7});
  Database({Record("Alpha Quest", alpha, "U"), Record("Beta Quest", beta, "J"),
            Record("Gamma Quest", gamma, "JUE"), Record("Delta", delta, "UC"),
            Record("Epsilon", eps, "EX")});
  File("Alpha Quest.nes", alpha);
  File("Alpha Quest copy.nes", alpha);
  std::string beta_wrong = beta;
  // Only byte 6 changes, so the data checksum after the 16-byte header is still beta's: the image
  // is still found in the database, as "x", and counts as the one header to repair.
  beta_wrong[6] = 0x40;  // horizontal where the database says vertical
  File("Beta Quest.nes", beta_wrong);
  File("gamma.nes", gamma);
  // The "(Canada)" in the file name shows with the record's "UC" region as "Can".
  File("Delta (Canada).nes", delta);
  File("Epsilon (Unl).nes", eps);
  File("zeta.nes", zeta);
  File("three.nes", three);

  RunResult r = Run({"-c"});
  // Both Alpha rows carry this checksum: the file met second is the one marked "d" and moved.
  const std::string a = DataCrc(alpha);
  // Of the eight, zeta and three are not in the database, which gives "6 ROMs found in database";
  // the moved copy goes to Dupes/ under the start directory.
  EXPECT_EQ(
      Header() +
          Lines({
              Row("* ", "Alpha Quest.nes", "   0 H...   16kB    8kB  U  " + a),
              Row("d ", "Alpha Quest copy.nes", "   0 H...   16kB    8kB  U  " + a),
              Row("x ", "Beta Quest.nes", "   4 H...   32kB    8kB J   " + DataCrc(beta)),
              Row("* ", "Delta (Canada).nes", "   1 HB..  128kB  128kB Can " + DataCrc(delta)),
              Row("* ", "Epsilon (Unl).nes", "   0 H...   16kB  -----   E@" + DataCrc(eps)),
              Row("n ", "gamma.nes", "   0 HB..   32kB  ----- JUE " + DataCrc(gamma)),
              Row("b ", "three.nes", "   0 H...   48kB    8kB ??? " + DataCrc(three)),
              Row("? ", "zeta.nes", "   0 H...   16kB    8kB ??? " + DataCrc(zeta)),
          }) +
          "\n8 ROMs found\n6 ROMs found in database\n1 ROM with a header to repair\n"
          "1 second copy moved to " +
          start_.generic_string() + "/Dupes/\n\n",
      WithoutTime(r.out));
}

// The duplicate is moved to Dupes/ under start_, not under the scanned roms/ directory, and keeps
// its file name.
TEST_F(Identify, DuplicateMovedIntoDupesFirstCopyStays) {
  const std::string alpha = MakeImage({.prg = 1, .chr = 1, .seed = 1});
  Database({Record("Alpha Quest", alpha, "U")});
  File("roms/Alpha Quest.nes", alpha);
  File("roms/Alpha Quest (copy).nes", alpha);
  RunResult r = Run({"-c", "roms/"});
  EXPECT_TRUE(HasLine(
      r.out, Row("d ", "Alpha Quest (copy).nes", "   0 H...   16kB    8kB  U  " + DataCrc(alpha))));
  EXPECT_TRUE(fs::exists(start_ / "roms/Alpha Quest.nes"));
  EXPECT_FALSE(fs::exists(start_ / "roms/Alpha Quest (copy).nes"));
  EXPECT_EQ(alpha, ReadFile(start_ / "Dupes/Alpha Quest (copy).nes"));

  // Without checksums nothing is known, so nothing is a duplicate and nothing moves.
  File("roms/Alpha Quest (copy).nes", alpha);
  // A plain listing without -c computes no checksums, so the restored copy is left where it is.
  r = Run({"roms/"});
  EXPECT_TRUE(fs::exists(start_ / "roms/Alpha Quest (copy).nes"));
}

// A copy whose CHR is damaged, with its own checksum in its "(Bad CHR ...)" name, is listed as "b"
// against the good record and does not make the good copy in another directory a second copy.
TEST_F(Identify, BadChrCopyDoesNotMakeTheGoodCopyADuplicate) {
  const std::string good = MakeImage({.prg = 2, .chr = 1, .seed = 8});
  std::string bad = good;
  // The offset skips the 16-byte header and two 16384-byte PRG banks, so byte 100 of the CHR is
  // changed while the PRG stays as it was.
  bad[16 + 2 * 16384 + 100] ^= 0x55;  // damage one CHR byte
  const std::string bad_crc = DataCrc(bad);
  const std::string bad_name = "Some Game (Bad CHR " + bad_crc + ").nes";
  Database({Record("Some Game", good, "U")});
  File("a/" + bad_name, bad);
  File("b/Some Game.nes", good);
  RunResult r = Run({"-c", "a/", "b/"});
  EXPECT_EQ(Header("a") + Row("b ", bad_name, "   0 H...   32kB    8kB  U  " + bad_crc) + "\n" +
                Header("b") +
                Row("* ", "Some Game.nes", "   0 H...   32kB    8kB  U  " + DataCrc(good)) +
                "\n\n2 ROMs found\n1 ROM found in database\n1 ROM found with bad CHR banks\n\n",
            WithoutTime(r.out));
  // No second copy was found, so no Dupes directory is made.
  EXPECT_FALSE(fs::exists(start_ / "Dupes"));
}

// With -i each image that has a fault is followed by the database's line, whose bracketed mark
// flags name (N), header (H), reserved bytes (G) and trailing bytes (T); a right image such as
// alpha gets no second line.
TEST_F(Identify, ExtendedInformationShowsTheDatabaseLineWithItsMark) {
  const std::string alpha = MakeImage({.seed = 1});
  const std::string beta = MakeImage({.prg = 2, .chr = 1, .flags6 = 0x41, .seed = 2});
  const std::string gamma = MakeImage({.prg = 2, .chr = 0, .seed = 3});
  const std::string delta = MakeImage({.prg = 1, .chr = 0, .seed = 4});
  Database({Record("Alpha Quest", alpha, "U"), Record("Beta Quest", beta, "J"),
            Record("Gamma", gamma, "E"), Record("Delta", delta, "U")});
  File("Alpha Quest.nes", alpha);
  File("beta.nes", beta);
  // The 100 bytes lie past the stated banks, so the data checksum is delta's and the fault shows
  // only as T.
  File("Delta.nes", delta + std::string(100, 'x'));  // stray bytes: same checksum, odd size
  std::string gamma_wrong = gamma;
  // Vertical mirroring where the record has horizontal, the H of gamma's mark.
  gamma_wrong[6] = 0x01;
  // Bytes 8 to 15 get text, which gives the G and "reserved bytes" in gamma's database line.
  gamma_wrong.replace(8, 8, "DiskDude");
  File("Gamma.nes", gamma_wrong);

  const std::string alpha_line =
      Row("* ", "Alpha Quest.nes", "   0 H...   16kB    8kB  U  " + DataCrc(alpha));
  const std::string beta_line =
      Row("n ", "beta.nes", "   4 V...   32kB    8kB J   " + DataCrc(beta));
  const std::string beta_db = Row("  ", "Beta Quest", "   4 V...   32kB    8kB   Bad [N---]");
  const std::string delta_line =
      Row("x ", "Delta.nes", "   0 H...   16kB  -----  U  " + DataCrc(delta));
  const std::string delta_db = Row("  ", "Delta", "   0 H...   16kB  -----   Bad [---T]");
  const std::string gamma_line =
      Row("x ", "Gamma.nes", "   0 V...   32kB  -----   E " + DataCrc(gamma));
  const std::string gamma_db =
      Row("  ", "Gamma", "   0 H...   32kB  -----   Bad [-HG-] mirroring, reserved bytes");
  RunResult r = Run({"-i"});
  // Gamma and delta count as headers to repair; beta's header is right and only its name differs.
  EXPECT_EQ(Header() +
                Lines({alpha_line, beta_line, beta_db, "", delta_line, delta_db, "", gamma_line,
                       gamma_db, ""}) +
                "\n4 ROMs found\n4 ROMs found in database\n2 ROMs with a header to repair\n\n",
            WithoutTime(r.out));

  // Quiet, redirected: no progress row, only the lines of the images with a problem.
  r = Run({"-q", "-i"});
  EXPECT_EQ(
      Header() +
          Lines({beta_line, beta_db, "", delta_line, delta_db, "", gamma_line, gamma_db, ""}) +
          "\n4 ROMs found\n4 ROMs found in database\n2 ROMs with a header to repair\n\n",
      WithoutTime(r.out));
  // Nothing was renamed or repaired.
  EXPECT_EQ(gamma_wrong, ReadFile(start_ / "Gamma.nes"));
  EXPECT_TRUE(fs::exists(start_ / "beta.nes"));
}

// In -dbase output the fields are data checksum, PRG checksum, the file's name without ".nes",
// flags6 in decimal (0x43 is 67), flags7, PRG banks and CHR banks; -dbase2 gives the mapper, 4
// here from the high nibble of 0x43, and the "VB.." flags.
TEST_F(Identify, DatabaseLinesInBothForms) {
  const std::string quest = MakeImage({.prg = 16, .chr = 16, .flags6 = 0x43, .seed = 11});
  File("Example Quest.nes", quest);
  const std::string crc = DataCrc(quest);
  const std::string prg = PrgCrc(quest);
  RunResult r = Run({"-dbase"});
  EXPECT_EQ(Header() + crc + ";" + prg + ";Example Quest;67;0;16;16\n\n1 ROM found\n\n",
            WithoutTime(r.out));
  r = Run({"-dbase2"});
  EXPECT_EQ(
      Header() + "\"" + crc + "\",\"Example Quest\",4,1,1,0,0,\"VB..\",16,16\n\n1 ROM found\n\n",
      WithoutTime(r.out));

  // A known image is listed the same way and stays where it is, whatever its name.
  Database({Record("Another Name", quest, "U")});
  // -o also writes the listing to output.txt in the start directory, with CRLF line ends.
  r = Run({"-dbase", "-o"});
  // The line keeps the file's name, not the record's, and -dbase renames nothing.
  EXPECT_TRUE(HasLine(r.out, crc + ";" + prg + ";Example Quest;67;0;16;16"));
  EXPECT_TRUE(fs::exists(start_ / "Example Quest.nes"));
  // The summary stays out of the output file in this mode.
  const std::string out_file = ReadFile(start_ / "output.txt");
  EXPECT_NE(std::string::npos, out_file.find(crc + ";" + prg + ";Example Quest;67;0;16;16\r\n"));
  EXPECT_EQ(std::string::npos, out_file.find("ROM found"));

  // A second copy is still listed and set aside.
  File("Example Quest 2.nes", quest);
  // Its line uses its own file name, and the copy goes to Dupes/ as in a -c run.
  r = Run({"-dbase"});
  EXPECT_TRUE(HasLine(r.out, crc + ";" + prg + ";Example Quest 2;67;0;16;16"));
  EXPECT_TRUE(fs::exists(start_ / "Dupes/Example Quest 2.nes"));
  EXPECT_TRUE(fs::exists(start_ / "Example Quest.nes"));
}

// A record name with ".." parts must not carry the renamed file out of roms/: afterwards the whole
// temporary tree holds exactly one .nes file, in roms/, renamed and with its bytes unchanged.
TEST_F(Identify, RenamingToAHostileDatabaseNameStaysInTheDirectory) {
  const std::string alpha = MakeImage({.seed = 1});
  Database({Record("../../escape/x", alpha, "U")});
  File("roms/a.nes", alpha);
  Run({"-ren", "roms/"});
  std::vector<fs::path> found;
  for (const auto& entry : fs::recursive_directory_iterator(tmp_.path())) {
    if (entry.path().extension() == ".nes") {
      found.push_back(entry.path());
    }
  }
  ASSERT_EQ(1u, found.size());
  EXPECT_EQ(start_ / "roms", found[0].parent_path());
  EXPECT_NE("a.nes", found[0].filename());
  EXPECT_EQ(alpha, ReadFile(found[0]));
}

// Besides Alpha, one record of a bad dump (region "UB") and one with a size fix ("*1,1") are left
// out, so the lists count 3 records, of which Beta and Zed are missing.
TEST_F(Identify, MissingList) {
  const std::string alpha = MakeImage({.seed = 1});
  Database({Record("Alpha Quest", alpha, "U"), "10000000;10000001;Beta Missing;0;0;2;0;U",
            "20000000;20000001;Zed Missing;65;0;8;16;JE",
            "30000000;30000001;Bad One;0;0;2;0;UB",          // bad dumps are not collected
            "40000000;40000001*1,1;Fixed Size;0;0;2;2;U"});  // nor size fixes
  File("Alpha Quest.nes", alpha);
  // Pads a name to the 41 columns of the long form's name field.
  auto pad41 = [](const std::string& name) { return name + std::string(41 - name.size(), ' '); };
  const std::string beta_full = pad41("Beta Missing") + "   0 H...   32kB  -----  U  10000000";
  // Flags 65 is 0x41: mapper 4, vertical; 8 PRG and 16 CHR banks give 128kB each, and the region
  // "JE" shows as "J E".
  const std::string zed_full = pad41("Zed Missing") + "   4 V...  128kB  128kB J E 20000000";

  Run({"-c", "-missing"});
  const fs::path list = start_ / "nes_miss.txt";
  EXPECT_EQ(beta_full + "\r\n" + zed_full + "\r\n\r\n2 missing ROMs out of 3\r\n", ReadFile(list));

  Run({"-c", "-missingb"});
  EXPECT_EQ(
      "Beta Missing (U) - 10000000\r\nZed Missing (JE) - 20000000\r\n\r\n"
      "2 missing ROMs out of 3\r\n",
      ReadFile(list));

  // An earlier list narrows the new one: what it did not name counts as present, even
  // when no image of it is found now.
  fs::remove(start_ / "Alpha Quest.nes");
  // An earlier brief list naming only Zed; Beta is not in it and so counts as present, and Alpha's
  // file is now removed.
  WriteFile(list, "Zed Missing (JE) - 20000000\r\n\r\n1 missing ROM out of 3\r\n");
  Run({"-c", "-missingb"});
  EXPECT_EQ("Zed Missing (JE) - 20000000\r\n\r\n1 missing ROM out of 3\r\n", ReadFile(list));

  // -missingbn does not read the earlier list: all three records are missing, Alpha too now that
  // its file is gone.
  Run({"-c", "-missingbn"});
  EXPECT_EQ("Alpha Quest (U) - " + DataCrc(alpha) +
                "\r\nBeta Missing (U) - 10000000\r\nZed Missing (JE) - 20000000\r\n\r\n"
                "3 missing ROMs out of 3\r\n",
            ReadFile(list));
}

TEST_F(Identify, RealHomebrewImages) {
  const std::string efp = ReadFile(fs::path(TestDataDir()) / "efp.nes");
  const std::string efpbw = ReadFile(fs::path(TestDataDir()) / "efpbw.nes");
  // 16400 bytes is the 16-byte header and one 16384-byte PRG bank, with no CHR.
  ASSERT_EQ(16400u, efp.size());
  ASSERT_EQ(16400u, efpbw.size());
  // Checksum of the bytes after the 16-byte header, taken independently of the program.
  const std::string efp_crc = CrcText(efp.substr(16));
  const std::string efpbw_crc = CrcText(efpbw.substr(16));
  // With no CHR the data and the PRG are the same bytes, so one checksum fills both fields.
  Database({efp_crc + ";" + efp_crc + ";efp;0;0;1;0;U",
            efpbw_crc + ";" + efpbw_crc + ";Escape from Pong (Black and White);0;0;1;0;U"});
  File("efp.nes", efp);
  File("efpbw.nes", efpbw);
  const std::string other = MakeImage({.prg = 1, .chr = 0, .seed = 12});
  File("other.nes", other);
  RunResult r = Run({"-c"});
  EXPECT_EQ(Header() +
                Lines({Row("* ", "efp.nes", "   0 H...   16kB  -----  U  " + efp_crc),
                       Row("n ", "efpbw.nes", "   0 H...   16kB  -----  U  " + efpbw_crc),
                       Row("? ", "other.nes", "   0 H...   16kB  ----- ??? " + DataCrc(other))}) +
                "\n3 ROMs found\n2 ROMs found in database\n\n",
            WithoutTime(r.out));
}

TEST_F(Identify, LargeDatabaseFromReferenceData) {
  // Headerless entries of the reference DAT: their crc is the checksum of the image data.
  const fs::path dat_path = fs::path(SharedDataDir()) / "nointro-nes.dat";
  std::ifstream dat(dat_path);
  if (!dat) {
    GTEST_SKIP() << "reference data not present: " << dat_path.generic_string();
  }
  std::vector<std::string> lines;
  std::set<std::string> crcs;
  std::string text;
  // Takes at most 3000 entries; each record claims 2 PRG banks and 1 CHR bank, whatever the dump's
  // real size.
  while (std::getline(dat, text) && lines.size() < 3000) {
    const std::size_t unh = text.find(".unh\" size ");
    const std::size_t name_at = text.find("name \"");
    const std::size_t crc_at = text.find(" crc ");
    if (unh == std::string::npos || name_at == std::string::npos || crc_at == std::string::npos) {
      continue;
    }
    const std::string name = text.substr(name_at + 6, unh - name_at - 6);
    // The eight characters after " crc ", lowered to match the listing's lower-case checksums.
    std::string crc = text.substr(crc_at + 5, 8);
    std::transform(crc.begin(), crc.end(), crc.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    // The set drops a checksum seen before, so each record line has its own.
    if (crcs.insert(crc).second) {
      lines.push_back(crc + ";" + crc + ";" + name + ";0;0;2;1;U");
    }
  }
  ASSERT_GE(lines.size(), 2000u);
  const std::string known = MakeImage({.prg = 2, .chr = 1, .seed = 13});
  const std::string unknown = MakeImage({.prg = 2, .chr = 1, .seed = 14});
  // Guards against a generated image's checksum matching a real one, which would make the known
  // and unknown rows wrong.
  ASSERT_EQ(0u, crcs.count(DataCrc(known)));
  ASSERT_EQ(0u, crcs.count(DataCrc(unknown)));
  lines.push_back(Record("Known Among Many", known, "U"));
  Database(lines);
  File("Known Among Many.nes", known);
  File("unknown.nes", unknown);
  RunResult r = Run({"-c"});
  EXPECT_EQ(Header() +
                Row("* ", "Known Among Many.nes", "   0 H...   32kB    8kB  U  " + DataCrc(known)) +
                "\n" + Row("? ", "unknown.nes", "   0 H...   32kB    8kB ??? " + DataCrc(unknown)) +
                "\n\n2 ROMs found\n1 ROM found in database\n\n",
            WithoutTime(r.out));
}

TEST_F(Identify, MalformedDatabaseLinesAreSurvived) {
  const std::string alpha = MakeImage({.seed = 1});
  const std::string beta = MakeImage({.prg = 2, .seed = 2});
  std::vector<std::string> good = {Record("Alpha Quest", alpha, "U"),
                                   Record("Beta Quest", beta, "J")};
  // Record lines start with their checksum, so sorting them puts the two good records in checksum
  // order.
  std::sort(good.begin(), good.end());
  // Lines whose checksum field sorts before every real one, so the lookup order still holds
  // for the records after them.
  WriteDatabaseText(
      {"00000001;00000001;First;0;0;1;1;U", "", "0", "00000002", "00000003;;",
       "00000004;00000004;" + std::string(5000, 'N') + ";1;2;3;4;" + std::string(3000, 'U'),
       "00000005;00000005;Digits;x;-7;300;12x;U", "00000006;*;Fix;;;;;",
       "00000007;00000007*;Fix2;1;1;1;1;U;;;;;;;;;;", ";;;;;;;;;;;;;;;;;;;;",
       std::string(100000, ';'), "00000008;\x01\x02\xff\xfe;Bytes \xe9\xff;1;1;1;1;\xff", good[0],
       good[1]});
  File("Alpha Quest.nes", alpha);
  File("Beta Quest.nes", beta);
  File("other.nes", MakeImage({.seed = 3}));
  RunResult r = Run({"-c"});
  EXPECT_TRUE(
      HasLine(r.out, Row("* ", "Alpha Quest.nes", "   0 H...   16kB    8kB  U  " + DataCrc(alpha))))
      << r.out;
  EXPECT_TRUE(
      HasLine(r.out, Row("* ", "Beta Quest.nes", "   0 H...   32kB    8kB J   " + DataCrc(beta))))
      << r.out;
  // other.nes makes the third image found, and it is unknown.
  EXPECT_NE(std::string::npos, r.out.find("\n3 ROMs found\n2 ROMs found in database\n"));

  // Only the list file's existence is checked: that writing the list ends with one written.
  Run({"-c", "-missing"});  // the missing list walks the malformed records too
  EXPECT_TRUE(fs::exists(start_ / "nes_miss.txt"));
}

// Without a database, or with an empty one, every image is unknown: one line on standard error
// says why and how to make one, and no empty database is left behind to hide it.
TEST_F(Identify, MissingOrEmptyDatabaseIsToldWithHowToImport) {
  const std::string alpha = MakeImage({.seed = 1});
  File("Alpha Quest.nes", alpha);
  const std::string how =
      ": every image shows as unknown. Make the database from a DAT with: kelvap --import "
      "FILE.dat (see \"Files\" in the README)\n";
  const std::string path = (home_ / "nesdbase.dat").generic_string();
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string err;
  };
  // A plain listing consults no database, so it prints nothing to standard error; with -c or
  // -missing the absent file is named and the import command shown.
  const Case cases[] = {
      {"no database, -c", {"-c"}, "kelvap: there is no database (no " + path + ")" + how},
      {"no database, -missing",
       {"-missing"},
       "kelvap: there is no database (no " + path + ")" + how},
      {"no database, plain listing: none is used", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const RunResult r = Run(c.args);
    // A missing database is reported but is not a failure: the exit code stays 0.
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ(c.err, r.err);
    // Checked after each case, so that no run leaves an empty database behind.
    EXPECT_FALSE(fs::exists(home_ / "nesdbase.dat"));
  }
  // A database of one empty line holds no record: the same advice, with a different reason, and
  // the image lists as unknown.
  WriteDatabaseText({""});
  const RunResult r = Run({"-c"});
  EXPECT_EQ("kelvap: " + path + " holds no record" + how, r.err);
  EXPECT_EQ(Header() +
                Row("? ", "Alpha Quest.nes", "   0 H...   16kB    8kB ??? " + DataCrc(alpha)) +
                "\n\n1 ROM found\n\n",
            WithoutTime(r.out));
}

}  // namespace
}  // namespace kelvap::test
