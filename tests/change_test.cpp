// End-to-end: the real binary changes a collection on disk: renames, sorts, repairs, resizes,
// patches and sets duplicates aside, never losing or replacing a file.

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "files/fatal_io_error.hpp"
#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

using Files = std::vector<std::string>;

// Takes the image by value, so the caller's string stays as it was and only the returned copy
// differs; `at` must lie inside the image, since `operator[]` does no bounds check. For example,
// `WithByte(gamma_, 6, 0x00)` clears header byte 6 and so drops gamma's vertical mirroring bit
// 0x01.
std::string WithByte(std::string image, std::size_t at, char value) {
  image[at] = value;
  return image;
}

// The image with its PRG banks stored twice, as an overdump holds them; `trainer` when the
// image carries 512 trainer bytes before its banks.
std::string Doubled(const std::string& image, bool trainer = false) {
  // The PRG banks begin after the 16-byte header, or at 528 when a trainer's 512 bytes come first.
  const std::size_t start = 16 + (trainer ? 512 : 0);
  // Header byte 4 holds the PRG bank count, each bank 16384 bytes; one bank gives 16384.
  const std::size_t prg = static_cast<std::size_t>(image[4]) * 16384;
  // Lays out header (and trainer), the PRG banks once, then everything from `start` again, which
  // is the PRG banks a second time followed by the CHR data. One PRG bank and one 8 kB CHR bank
  // give 16 + 16384 + 16384 + 8192 bytes.
  std::string doubled = image.substr(0, start) + image.substr(start, prg) + image.substr(start);
  // Doubles the bank count in the header so that it agrees with the longer file; one bank becomes
  // two.
  doubled[4] = static_cast<char>(image[4] * 2);
  return doubled;
}

// A patch file: signature, records of (offset, bytes), then `tail` ("EOF" or something else).
std::string Patch(const std::vector<std::pair<int, std::string>>& records,
                  const std::string& tail) {
  // Builds the well-known IPS layout: the "PATCH" signature, then for each record a 3-byte
  // big-endian offset and a 2-byte big-endian length before its bytes.
  std::string patch = "PATCH";
  for (const auto& [offset, bytes] : records) {
    // Each cast keeps only the low 8 bits, so offset 1000 (0x0003E8) is written as 00 03 E8.
    patch += static_cast<char>(offset >> 16);
    patch += static_cast<char>(offset >> 8);
    patch += static_cast<char>(offset);
    // A length of 4 becomes 00 04; records longer than 65535 bytes would not fit these two bytes.
    patch += static_cast<char>(bytes.size() >> 8);
    patch += static_cast<char>(bytes.size());
    patch += bytes;
  }
  // Passing a `tail` other than "EOF" lets a test build a patch that lacks its end marker.
  return patch + tail;
}

// Runs the real binary against files made in the start directory; `start_`, `home_` and `tmp_`
// come from `CollectionTest`.
class Change : public CollectionTest {
 protected:
  // Each image gets its own seed, so that images built with the same layout still differ in their
  // data.
  const std::string alpha_ = MakeImage({.seed = 1});
  const std::string beta_ = MakeImage({.prg = 2, .chr = 1, .flags6 = 0x41, .seed = 2});
  const std::string gamma_ = MakeImage({.prg = 1, .chr = 0, .flags6 = 0x01, .seed = 3});
  const std::string unknown_ = MakeImage({.seed = 4});
  // Three PRG banks; with no database record, the sort treats this image as a bad dump.
  const std::string three_prg_ = MakeImage({.prg = 3, .chr = 1, .seed = 5});
  const std::string lone_ = MakeImage({.seed = 6});
  // Gamma with horizontal mirroring where the database says vertical.
  const std::string gamma_wrong_ = WithByte(gamma_, 6, 0x00);

  // The usual records: Alpha Quest (USA), Beta Quest (Japan), Gamma (Europe), Lone (only the
  // unlicensed tag, which no sort rule names).
  void UsualDatabase(std::vector<std::string> more = {}) {
    // Appends to `more`, so any extra records a test passes in come before the usual four.
    more.push_back(Record("Alpha Quest", alpha_, "U"));
    more.push_back(Record("Beta Quest", beta_, "J"));
    more.push_back(Record("Gamma", gamma_, "E"));
    more.push_back(Record("Lone", lone_, "X"));
    Database(more);
  }
  // Paths are relative to the start directory, with '/' as the separator, as in the expected
  // `Tree()` lists.
  std::string At(const std::string& rel) const { return ReadFile(start_ / rel); }
  Files Tree() const { return FilesUnder(start_); }
  // An empty start directory for the next row of a table.
  void ClearStart() {
    // Only the start directory is emptied; the database, the fix files and the config under
    // `home_` stay for the next row.
    fs::remove_all(start_);
    fs::create_directories(start_);
  }
};

// Since "roms/" is named, the renamed image stays in roms/. "Beta Quest.nes" already has its right
// name, so only alpha is counted as renamed.
TEST_F(Change, RenameWithoutSortRenamesInPlace) {
  UsualDatabase();
  File("roms/alpha.nes", alpha_);
  File("roms/Beta Quest.nes", beta_);
  RunResult r = Run({"-ren", "roms/"});
  EXPECT_EQ((Files{"roms/Alpha Quest.nes", "roms/Beta Quest.nes"}), Tree());
  EXPECT_EQ(Digest(alpha_), Digest(At("roms/Alpha Quest.nes")));
  EXPECT_TRUE(HasLine(r.out, "1 ROM renamed")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Unable to sort"));
}

// Alpha is moved to its region directory but is not counted, because its name was already right.
// Beta is renamed and sorted in a single move, so no "beta.nes" is left behind anywhere.
TEST_F(Change, RenameWithSortMovesOnceUnderTheNewName) {
  UsualDatabase();
  File("Alpha Quest.nes", alpha_);  // right name: sorted, not counted
  File("beta.nes", beta_);          // wrong name: one move into the sort directory
  RunResult r = Run({"-ren", "-sort"});
  EXPECT_EQ((Files{"Japan/Beta Quest.nes", "North America/Alpha Quest.nes"}), Tree());
  EXPECT_EQ(Digest(beta_), Digest(At("Japan/Beta Quest.nes")));
  EXPECT_TRUE(HasLine(r.out, "1 ROM renamed")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Unable to sort"));
}

// Without -ren every image keeps its file name: a known image goes to its region directory, an
// image with no record goes to Unknown/, an impossible bank count sends it to Bad/, and an image
// tagged only X goes to Other/.
TEST_F(Change, SortAloneByKnowledgeAndHeader) {
  UsualDatabase();
  File("Alpha Quest.nes", alpha_);
  File("unknown.nes", unknown_);
  File("three.nes", three_prg_);  // unknown with an impossible bank count: a bad dump
  File("lone.nes", lone_);        // tagged unlicensed only
  RunResult r = Run({"-sort"});
  EXPECT_EQ((Files{"Bad/three.nes", "North America/Alpha Quest.nes", "Other/lone.nes",
                   "Unknown/unknown.nes"}),
            Tree());
  EXPECT_EQ(std::string::npos, r.out.find("renamed"));
  EXPECT_EQ(std::string::npos, r.out.find("Unable to sort"));
}

TEST_F(Change, MovesNeverReplaceAFile) {
  UsualDatabase();
  File("Alpha Quest.nes", alpha_);
  File("North America/Alpha Quest.nes", unknown_);  // another image holds the name
  RunResult r = Run({"-sort"});
  // The region text gets the image a name of its own.
  EXPECT_EQ((Files{"North America/Alpha Quest (U).nes", "North America/Alpha Quest.nes"}), Tree());
  EXPECT_EQ(Digest(unknown_), Digest(At("North America/Alpha Quest.nes")));
  EXPECT_EQ(Digest(alpha_), Digest(At("North America/Alpha Quest (U).nes")));
}

// The two patches under fixfiles are named after the CRCs of u1 and u2 but are not valid patches,
// so both -ips changes fail. Gamma.bak cannot be repaired. All three images end in Repair/.
TEST_F(Change, FailedChangesGoToRepairListedAgainOnce) {
  UsualDatabase();
  File("u1.nes", unknown_);
  File("u2.nes", three_prg_);
  File("Gamma.bak", gamma_wrong_);  // a repair would need this name for its backup
  for (const std::string* image : {&unknown_, &three_prg_}) {
    WriteFile(home_ / "fixfiles" / (DataCrc(*image) + ".ips"), "NOT A PATCH");
  }
  RunResult r = Run({"-ips", "-rep", "-sort", "*.*"}, 1);
  EXPECT_EQ((Files{"Repair/Gamma.bak", "Repair/u1.nes", "Repair/u2.nes"}), Tree());
  EXPECT_EQ(Digest(gamma_wrong_), Digest(At("Repair/Gamma.bak")));
  // The repair directory is appended once, after the start directory, and its images are
  // listed again there; an image moved by this run is no duplicate of itself.
  const std::size_t start_at = r.out.find(Header("", "*.*"));
  const std::size_t repair_at = r.out.find(Header("Repair", "*.*"));
  ASSERT_NE(std::string::npos, start_at) << r.out;
  ASSERT_NE(std::string::npos, repair_at) << r.out;
  EXPECT_LT(start_at, repair_at);
  // A second search that starts past the first Repair header must find nothing, which shows the
  // directory is appended only once.
  EXPECT_EQ(std::string::npos, r.out.find(Header("Repair", "*.*"), repair_at + 1));
  // The image's header says H where the database row says V; the same pair of lines must appear in
  // both passes.
  const std::string gamma_line =
      Row("x ", "Gamma.bak", "   0 H...   16kB  -----   E " + DataCrc(gamma_wrong_));
  const std::string gamma_db = Row("  ", "Gamma", "   0 V...   16kB  ----- Can't Repair mirroring");
  const std::string first_pass = r.out.substr(start_at, repair_at - start_at);
  EXPECT_NE(std::string::npos, first_pass.find(Lines({gamma_line, gamma_db, ""}))) << r.out;
  EXPECT_NE(std::string::npos, r.out.find(Lines({gamma_line, gamma_db, ""}), repair_at)) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("u1.nes", repair_at));
  EXPECT_NE(std::string::npos, r.out.find("u2.nes", repair_at));
  // The three images are counted once in the start directory and once more in Repair/: 3 + 3 = 6.
  EXPECT_NE(std::string::npos, r.out.find("\n6 ROMs found\n"));
  EXPECT_EQ(std::string::npos, r.out.find("Unable to sort"));
}

// In both rows the file that keeps its place is "Alpha Quest.nes" and the second copy goes to
// Dupes/. Only with -ren does it take the target name there and count as a rename.
TEST_F(Change, DuplicatesGoToDupes) {
  UsualDatabase();
  struct Case {
    const char* why;
    std::vector<std::string> args;
    std::string dupe;
    bool counted;
  };
  const Case cases[] = {
      {"-ren: under the target name, counted", {"-ren"}, "Dupes/Alpha Quest.nes", true},
      {"without -ren: under its own name", {"-c"}, "Dupes/zz copy.nes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ClearStart();
    File("Alpha Quest.nes", alpha_);
    File("zz copy.nes", alpha_);
    RunResult r = Run(c.args);
    EXPECT_EQ((Files{"Alpha Quest.nes", c.dupe}), Tree());
    EXPECT_EQ(Digest(alpha_), Digest(At(c.dupe)));
    EXPECT_EQ(c.counted, HasLine(r.out, "1 ROM renamed")) << r.out;
  }
}

TEST_F(Change, SaveStatesFollowARenameNotAFailedOne) {
  // With case-insensitive names, "gamma.nes" and "Gamma.nes" could not exist side by side.
  if (OnWindows()) {
    GTEST_SKIP() << "\"Gamma.nes\" and \"gamma.nes\" side by side: names that differ only in case";
  }
  UsualDatabase();
  const fs::path saves = tmp_.path() / "saves";
  // Points the save-state directory at a folder outside the start directory.
  Config({"DIR_SAVESTATES = " + saves.generic_string()});
  File("alpha.nes", alpha_);
  File("gamma.nes", gamma_);
  // Both names gamma could take are already held by other images, so its rename must fail.
  File("Gamma.nes", unknown_);        // holds gamma's target name
  File("Gamma (E).nes", three_prg_);  // and the name with its region text
  for (const char* name : {"alpha.sav", "alpha.st0", "gamma.sav", "other.sav"}) {
    WriteFile(saves / name, name);
  }
  // Alpha's rename succeeds, and its .sav and .st0 files follow it under the new name. Gamma's
  // rename fails, so gamma.sav keeps its name, and other.sav belongs to no image.
  RunResult r = Run({"-ren", "-i", "-log"}, 1);
  EXPECT_EQ((Files{"Alpha Quest.sav", "Alpha Quest.st0", "gamma.sav", "other.sav"}),
            FilesUnder(saves));
  // The content check shows the file was moved, not recreated.
  EXPECT_EQ("alpha.st0", ReadFile(saves / "Alpha Quest.st0"));
  EXPECT_EQ((Files{"Alpha Quest.nes", "Gamma (E).nes", "Gamma.nes", "gamma.nes", "kelvap.log"}),
            Tree());
  EXPECT_EQ(Digest(gamma_), Digest(At("gamma.nes")));
  EXPECT_EQ(Digest(unknown_), Digest(At("Gamma.nes")));
  EXPECT_EQ(Digest(three_prg_), Digest(At("Gamma (E).nes")));

  EXPECT_TRUE(HasLine(r.out, "1 ROM renamed")) << r.out;
  EXPECT_TRUE(HasLine(r.out, "Unable to rename 1 ROM")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Unable to sort")) << r.out;
  EXPECT_NE(
      std::string::npos,
      r.out.find(Lines({Row("n ", "gamma.nes", "   0 V...   16kB  -----   E " + DataCrc(gamma_)),
                        Row("  ", "Gamma", "   0 V...   16kB  ----- Can't Rename"), ""})))
      << r.out;

  // The log: a rule, the date and a rule, then the entry wrapped at spaces.
  const std::string log = At("kelvap.log");
  // 78 dashes plus CRLF make 80 bytes. The date pattern is 23 bytes, so the log must be longer
  // than 2 × 80 + 23 = 183 bytes.
  const std::string rule = std::string(78, '-') + "\r\n";
  const std::string date = "dd/dd/dddd - dd:dd:dd\r\n";  // d: a digit
  // This guard makes the indexing and `substr` calls below stay inside the log.
  ASSERT_GT(log.size(), 2 * rule.size() + date.size()) << log;
  EXPECT_EQ(rule, log.substr(0, rule.size())) << log;
  for (std::size_t i = 0; i < date.size(); ++i) {
    const char c = log[rule.size() + i];
    // Each 'd' accepts any digit, and every other character must match exactly, so the check does
    // not depend on the time of the run.
    EXPECT_TRUE(date[i] == 'd' ? std::isdigit(static_cast<unsigned char>(c)) != 0 : c == date[i])
        << log;
  }
  EXPECT_EQ(rule, log.substr(rule.size() + date.size(), rule.size())) << log;
  std::string entry = log.substr(2 * rule.size() + date.size());
  EXPECT_EQ("\r\n", entry.substr(entry.size() - 2));
  entry.erase(entry.size() - 2);
  // The entry is wrapped at spaces, so turning each CRLF back into a space rebuilds the one-line
  // message.
  for (std::size_t at = entry.find("\r\n"); at != std::string::npos; at = entry.find("\r\n")) {
    entry.replace(at, 2, " ");
  }
  // The same on standard error, with the reason.
  const std::string failure = "Unable to rename gamma.nes to Gamma.nes in " +
                              start_.generic_string() + "/: the name is taken by another image";
  EXPECT_EQ(failure, entry);
  // Standard error carries the same text with a "kelvap: " prefix and one newline.
  EXPECT_EQ("kelvap: " + failure + "\n", r.err);
}

TEST_F(Change, NameTooLongIsCutBetweenCharactersAndReportedAsSuch) {
  // Windows counts a name's length in UTF-16 units rather than bytes, so this byte-based limit
  // does not hold there.
  if (OnWindows()) {
    GTEST_SKIP() << "Windows counts a name's length in UTF-16 units, not bytes";
  }
  // 299 bytes of two-byte letters: the record keeps 255 bytes, whole letters only; with its
  // region and extension the name is then too long for the file system.
  std::string name;
  for (int i = 0; i < 60; ++i) {
    // "Caf\xc3\xa9 " is 6 bytes. Cut to 255 bytes, the name keeps 42 full words (252 bytes) plus
    // "Caf" (3 bytes); cutting one byte later would leave a lone 0xC3.
    name += "Caf\xc3\xa9 ";
  }
  // Drops the trailing space after the last word.
  name.pop_back();
  Database({Record(name, alpha_, "U")});
  File("a.nes", alpha_);
  RunResult r = Run({"-ren", "-log"}, 1);
  EXPECT_EQ((Files{"a.nes", "kelvap.log"}), Tree());
  const std::string log = At("kelvap.log");
  // The system's own text for ENAMETOOLONG may appear on standard error or in the log, so both are
  // searched.
  EXPECT_NE(std::string::npos, (r.err + log).find(SystemErrorText(ENAMETOOLONG))) << r.err << log;
  EXPECT_NE(std::string::npos, r.err.find("Caf\xc3\xa9 Caf.nes")) << r.err;
  EXPECT_EQ(std::string::npos, r.err.find("Caf\xc3 ")) << r.err;
}

// Names with separators, or "." and "..", must not place the image anywhere other than the
// directory its options choose.
TEST_F(Change, HostileDatabaseNamesStayInTheirDirectory) {
  struct Case {
    std::vector<std::string> args;
    fs::path dir;
  };
  const Case cases[] = {
      {{"-ren", "roms/"}, start_ / "roms"},
      {{"-ren", "-sort", "roms/"}, start_ / "North America"},
  };
  for (const char* name : {"../../escape", "a/b", ".", "..", "../x/../../y"}) {
    Database({Record(name, alpha_, "U")});
    for (const Case& c : cases) {
      // c.args[1] is "roms/" or "-sort", which labels the row.
      SCOPED_TRACE(std::string(name) + " with " + c.args[1]);
      ClearStart();
      File("roms/a.nes", alpha_);
      Run(c.args);
      Files images;
      // Searches the whole temporary tree, not just the start directory, so an image written
      // outside it would also be counted.
      for (const std::string& rel : FilesUnder(tmp_.path())) {
        if (fs::path(rel).extension() == ".nes") {
          images.push_back(rel);
        }
      }
      // Exactly one image must exist: the file was renamed, not copied, and nothing was left
      // behind.
      ASSERT_EQ(1u, images.size());
      const fs::path found = tmp_.path() / images[0];
      EXPECT_EQ(c.dir, found.parent_path());
      EXPECT_NE("a.nes", found.filename());
      EXPECT_EQ(Digest(alpha_), Digest(ReadFile(found)));
    }
  }
}

// A file ending in .bak is never rewritten, even when it holds an image that needs repair.
TEST_F(Change, ImageNamedLikeABackupIsNeverDeleted) {
  UsualDatabase();
  File("x.bak", gamma_wrong_);
  RunResult r = Run({"-rep", "-log", "*.*"}, 1);
  EXPECT_EQ((Files{"kelvap.log", "x.bak"}), Tree());
  EXPECT_EQ(Digest(gamma_wrong_), Digest(At("x.bak")));
  EXPECT_NE(std::string::npos,
            r.out.find(Row("  ", "Gamma", "   0 V...   16kB  ----- Can't Repair")))
      << r.out;
  const std::string failure = "Unable to repair " + start_.generic_string() +
                              "/x.bak: a .bak file is a backup and is never "
                              "rewritten";
  EXPECT_EQ("kelvap: " + failure + "\n", r.err);
  std::string log = At("kelvap.log");
  // Joins the wrapped log lines with spaces before searching for the one-line message.
  for (std::size_t at = log.find("\r\n"); at != std::string::npos; at = log.find("\r\n")) {
    log.replace(at, 2, " ");
  }
  EXPECT_NE(std::string::npos, log.find(Native(failure))) << log;  // as the program writes it
}

// The fixed image equals `gamma_` exactly, so the repair both corrects the mirroring and drops the
// 100 trailing bytes.
TEST_F(Change, RepairRewritesTheHeaderAndKeepsTheOldFile) {
  UsualDatabase();
  const std::string garbage = std::string(100, 'g');
  File("Gamma.nes", gamma_wrong_ + garbage);
  File("Backup/Gamma.bak", "an older backup");
  RunResult r = Run({"-rep"});
  // Backup/Gamma.bak is already taken, so the backup goes to Gamma.ba1 and the older backup is
  // left unchanged.
  EXPECT_EQ((Files{"Backup/Gamma.ba1", "Backup/Gamma.bak", "Gamma.nes"}), Tree());
  EXPECT_EQ(Digest(gamma_), Digest(At("Gamma.nes")));
  EXPECT_EQ(Digest(gamma_wrong_ + garbage), Digest(At("Backup/Gamma.ba1")));
  EXPECT_EQ("an older backup", At("Backup/Gamma.bak"));
  EXPECT_TRUE(HasLine(r.out, "1 ROM repaired")) << r.out;
  EXPECT_TRUE(HasLine(r.out, Row("  ", "Gamma", "   0 V...   16kB  -----   Rep [-H-T] mirroring")))
      << r.out;

  ClearStart();
  File("Gamma.nes", gamma_wrong_);
  // With -nobackup the repair happens in place and no Backup/ directory is created.
  r = Run({"-rep", "-nobackup"});
  EXPECT_EQ((Files{"Gamma.nes"}), Tree());
  EXPECT_EQ(Digest(gamma_), Digest(At("Gamma.nes")));
  EXPECT_TRUE(HasLine(r.out, "1 ROM repaired")) << r.out;
}

TEST_F(Change, ResizeShrinksDoubledUnknownImages) {
  const std::string half = MakeImage({.seed = 7});
  // The doubled image itself has a database record, so its second copy of the banks is part of the
  // image.
  const std::string twins = Doubled(MakeImage({.seed = 9}));  // known as it is
  UsualDatabase({Record("Half Quest", half, "U"), Record("Twins", twins, "U")});
  File("Half Quest.nes", Doubled(half));
  File("Twins.nes", twins);
  // The unknown "Half Quest.nes" holds its PRG banks twice; -res shrinks it and keeps the doubled
  // file as a backup.
  RunResult r = Run({"-res"});
  EXPECT_EQ((Files{"Backup/Half Quest.bak", "Half Quest.nes", "Twins.nes"}), Tree());
  EXPECT_EQ(Digest(half), Digest(At("Half Quest.nes")));
  EXPECT_EQ(Digest(Doubled(half)), Digest(At("Backup/Half Quest.bak")));
  EXPECT_EQ(Digest(twins), Digest(At("Twins.nes")));  // a known image is never resized
  // The " Resized" line shows the image as it was; the second lookup then knows it.
  EXPECT_NE(std::string::npos,
            r.out.find(Lines(
                {Row("? ", "Half Quest.nes", "   0 H...   32kB    8kB ???  Resized"),
                 Row("* ", "Half Quest.nes", "   0 H...   16kB    8kB  U  " + DataCrc(half))})))
      << r.out;
  EXPECT_TRUE(HasLine(r.out, "1 ROM resized")) << r.out;
}

// Bank counts above 128 are not cut merely for their size; a bank is removed only when it repeats.
TEST_F(Change, ResizeKeepsEveryBankBeyond128ThatIsNoCopy) {
  // iNES 1.0 counts above 128 whose banks all differ: nothing is proven a copy, nothing is cut.
  const std::string chr160 = MakeImage({.prg = 1, .chr = 160, .seed = 21});
  const std::string prg200 = MakeImage({.prg = 200, .chr = 0, .seed = 22});
  File("Chr160.nes", chr160);
  File("Prg200.nes", prg200);
  // -nobackup means that any change would have altered these files in place, so comparing them
  // whole is enough.
  RunResult r = Run({"-res", "-nobackup"});
  EXPECT_TRUE(chr160 == At("Chr160.nes"));
  EXPECT_TRUE(prg200 == At("Prg200.nes"));
  EXPECT_FALSE(HasLine(r.out, "1 ROM resized") || HasLine(r.out, "2 ROMs resized")) << r.out;
}

// The database supplies the right size for these dumps, because their extra bank is no copy that
// could be found and cut.
TEST_F(Change, SizeFixFromTheDatabaseResizes) {
  // Overdumps whose surplus bank does not repeat: only the database tells their true size.
  // Each is made from the seed of its image, so its first PRG bank and its CHR bank are the
  // image's.
  const std::string fixed = MakeImage({.prg = 1, .chr = 1, .seed = 10});
  const std::string dump = MakeImage({.prg = 2, .chr = 1, .seed = 10});
  const std::string trainer = MakeImage({.flags6 = 0x04, .seed = 11, .trainer_data = true});
  // Passing true makes `Doubled` skip the 512 trainer bytes and start the PRG banks at offset 528.
  const std::string trainer_dump = Doubled(trainer, true);
  // These raw records are keyed by the overdumps' data and PRG CRCs, so the lookup finds the dump
  // as it is on disk.
  UsualDatabase({DataCrc(dump) + ";" + PrgCrc(dump) + "*1,1;Fix;0;0;2;1;U",
                 DataCrc(trainer_dump) + ";" + PrgCrc(trainer_dump) + "*1,1;Fix2;4;0;2;1;U",
                 Record("Fixed Quest", fixed, "U"), Record("Trainer Quest", trainer, "U")});
  File("Fixed Quest.nes", dump);
  File("Trainer Quest.nes", trainer_dump);
  RunResult r = Run({"-res"});
  EXPECT_EQ(Digest(fixed), Digest(At("Fixed Quest.nes")));
  EXPECT_EQ(Digest(dump), Digest(At("Backup/Fixed Quest.bak")));
  // The trainer and every bank byte are kept.
  EXPECT_EQ(Digest(trainer), Digest(At("Trainer Quest.nes")));
  EXPECT_EQ(Digest(trainer_dump), Digest(At("Backup/Trainer Quest.bak")));
  EXPECT_TRUE(
      HasLine(r.out, Row("* ", "Fixed Quest.nes", "   0 H...   16kB    8kB  U  " + DataCrc(fixed))))
      << r.out;
  EXPECT_TRUE(HasLine(
      r.out, Row("* ", "Trainer Quest.nes", "   0 H.T.   16kB    8kB  U  " + DataCrc(trainer))))
      << r.out;
  // Both the plain overdump and the one with a trainer count as resized.
  EXPECT_TRUE(HasLine(r.out, "2 ROMs resized")) << r.out;
}

// A known image, a bad dump of it two records away, and those records.
struct PatchedQuest {
  // The good image has a database record; the damaged one differs from it only where the two
  // records write.
  std::string good = MakeImage({.seed = 11});
  std::string bad = Damaged(good);
  std::vector<std::pair<int, std::string>> records = {{16, good.substr(16, 1)},
                                                      {1000, good.substr(1000, 4)}};
  // Overwrites the first data byte after the header and bytes 1000 to 1003; the patch records copy
  // those same bytes back from `good`.
  static std::string Damaged(std::string image) {
    image[16] = 'x';
    image.replace(1000, 4, "bbbb");
    return image;
  }
};

TEST_F(Change, IpsPatchFromTheFixFiles) {
  // The binding copies the temporary's three members, so each test gets its own strings.
  const auto [good, bad, records] = PatchedQuest();
  UsualDatabase({Record("Patched Quest", good, "U")});
  // The patch is named after the CRC of the bad dump, which is the image that will be found on
  // disk.
  WriteFile(home_ / "fixfiles" / (DataCrc(bad) + ".ips"), Patch(records, "EOF"));
  File("Patched Quest.nes", bad);
  RunResult r = Run({"-ips"});
  EXPECT_EQ((Files{"Backup/Patched Quest.bak", "Patched Quest.nes"}), Tree());
  EXPECT_EQ(Digest(good), Digest(At("Patched Quest.nes")));
  EXPECT_EQ(Digest(bad), Digest(At("Backup/Patched Quest.bak")));
  EXPECT_TRUE(HasLine(r.out, "1 Bad Dump fixed")) << r.out;
  EXPECT_TRUE(HasLine(
      r.out, Row("* ", "Patched Quest.nes", "   0 H...   16kB    8kB  U  " + DataCrc(good))))
      << r.out;
}

// A patch that is cut short must leave the image untouched, with no backup, and the reason must be
// reported.
TEST_F(Change, IpsPatchCutShortChangesNothing) {
  const auto [good, bad, records] = PatchedQuest();
  UsualDatabase({Record("Patched Quest", good, "U")});
  struct Case {
    const char* why;
    std::string patch;
  };
  const Case cases[] = {
      {"without an end marker", Patch(records, "")},
      {"ending inside a record", Patch(records, std::string("\x00\x10\x00\x00\x05"
                                                            "ab",
                                                            7))},
  };
  const fs::path patch = home_ / "fixfiles" / (DataCrc(bad) + ".ips");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ClearStart();
    WriteFile(patch, c.patch);
    File("Patched Quest.nes", bad);
    RunResult r = Run({"-ips", "-i"}, 1);
    EXPECT_EQ((Files{"Patched Quest.nes"}), Tree());
    EXPECT_EQ(Digest(bad), Digest(At("Patched Quest.nes")));
    EXPECT_EQ(std::string::npos, r.out.find("fixed")) << r.out;
    const std::string both = r.out + r.err;
    EXPECT_NE(std::string::npos, both.find("Unable to patch ")) << both;
    EXPECT_NE(std::string::npos, both.find("Patched Quest.nes: the patch ")) << both;
    EXPECT_NE(std::string::npos, both.find(patch.filename().string() +
                                           " is cut short (it ends without its end marker)"))
        << both;
  }
}

// Applying the patch leaves every byte as it was, so it is not counted as a fix and no backup is
// made; a second run gives the same result.
TEST_F(Change, IpsPatchThatChangesNothingIsNoFix) {
  const std::string good = MakeImage({.seed = 11});
  UsualDatabase({Record("Patched Quest", good, "U")});
  WriteFile(home_ / "fixfiles" / (DataCrc(good) + ".ips"),
            Patch({{16, good.substr(16, 3)}, {1000, good.substr(1000, 4)}}, "EOF"));
  File("Patched Quest.nes", good);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    RunResult r = Run({"-ips"});
    EXPECT_EQ(std::string::npos, r.out.find("fixed")) << r.out;
    EXPECT_EQ((Files{"Patched Quest.nes"}), Tree());
  }
}

TEST_F(Change, FileShorterThanAHeaderIsNoImage) {
  // 15 bytes is one byte short of the 16-byte header.
  const std::string short_file = MakeHeader(1, 1, 0, 0).substr(0, 15);
  File("short.nes", short_file);
  // Every change option is given, yet the file is neither counted nor touched.
  RunResult r = Run({"-c", "-res", "-rep", "-sort"});
  EXPECT_TRUE(HasLine(r.out, "No ROMs found")) << r.out;
  EXPECT_EQ((Files{"short.nes"}), Tree());
  EXPECT_EQ(short_file, At("short.nes"));
}

TEST_F(Change, IpsWithoutPatchesShowsWhereTheyBelong) {
  File("a.nes", unknown_);
  // The fixfiles directory exists but holds no .ips file.
  fs::create_directories(home_ / "fixfiles");
  RunResult r = Run({"-ips"});
  EXPECT_NE(std::string::npos, r.out.find("Kelvap is unable to locate any .ips files in\n" +
                                          home_.generic_string() + "/fixfiles/.\n"))
      << r.out;
  // Without any patch nothing is listed, so the image name never appears in the output.
  EXPECT_EQ(std::string::npos, r.out.find("a.nes"));
  EXPECT_EQ((Files{"a.nes"}), Tree());
}

// -doall runs every change at once; the listed tree accounts for each of the eight files.
TEST_F(Change, DoAllAccountsForEveryImage) {
  const std::string half = MakeImage({.seed = 12});
  UsualDatabase({Record("Half Quest", half, "J")});
  File("Alpha Quest.nes", alpha_);     // right as it is
  File("beta.nes", beta_);             // wrong name
  File("Gamma.nes", gamma_wrong_);     // wrong header
  File("dbl.nes", Doubled(unknown_));  // unknown overdump
  File("half.nes", Doubled(half));     // known once resized, then renamed
  File("three.nes", three_prg_);       // bad dump
  File("lone.nes", lone_);             // unlicensed only
  File("zz copy.nes", alpha_);         // second copy
  AgeFiles();
  RunResult r = Run({"-doall"});
  EXPECT_EQ((Files{"Backup/Gamma.bak", "Backup/dbl.bak", "Backup/half.bak", "Bad/three.nes",
                   "Dupes/Alpha Quest.nes", "Europe/Gamma.nes", "Japan/Beta Quest.nes",
                   "Japan/Half Quest.nes", "North America/Alpha Quest.nes", "Other/Lone (Unl).nes",
                   "Unknown/dbl.nes", "nes_miss.txt"}),
            Tree())
      << r.out;

  // Every image's data, as changed, lies exactly once under the sort directories or Dupes/,
  // and what it was before a change exactly once under Backup/.
  std::map<std::string, int> placed;
  std::map<std::string, int> backed_up;
  // `rfind(prefix, 0) == 0` tests whether the path starts with "Backup/". Files are grouped by
  // their content, so each count tells how many files hold those exact bytes.
  for (const std::string& rel : Tree()) {
    (rel.rfind("Backup/", 0) == 0 ? backed_up : placed)[At(rel)] += 1;
  }
  struct Expect {
    std::string now;
    std::string before;  // empty: unchanged
    int copies;
  };
  const Expect images[] = {
      {alpha_, "", 2},
      {beta_, "", 1},
      {gamma_, gamma_wrong_, 1},
      {unknown_, Doubled(unknown_), 1},
      {half, Doubled(half), 1},
      {three_prg_, "", 1},
      {lone_, "", 1},
  };
  for (const Expect& e : images) {
    SCOPED_TRACE(DataCrc(e.now));
    // `operator[]` yields 0 for content that was never placed, so a missing image fails here and
    // does not throw.
    EXPECT_EQ(e.copies, placed[e.now]);
    // Only images that were changed are expected to have a backup.
    if (!e.before.empty()) {
      EXPECT_EQ(1, backed_up[e.before]);
    }
  }
  // beta, half, lone and the second copy
  EXPECT_TRUE(HasLine(r.out, "4 ROMs renamed")) << r.out;
  EXPECT_TRUE(HasLine(r.out, "1 ROM repaired")) << r.out;
  // The resized images are dbl.nes and half.nes.
  EXPECT_TRUE(HasLine(r.out, "2 ROMs resized")) << r.out;
  EXPECT_EQ(std::string::npos, r.out.find("Unable to sort"));
}

}  // namespace
}  // namespace kelvap::test
