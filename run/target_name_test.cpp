/*
 * Runs DeriveNames against a one-record database and checks the target name, the alternative name,
 * NameOk, HeaderOk, the kind flags and the header copies. The first Judge builds the record, fills
 * the file header from it so the header agrees, and starts the file's tags at all zeros, because
 * DeriveNames copies the record's tags over them. The second Judge builds the command line from
 * its arguments. Record writes one database line around a name and a tag string. The cases cover
 * the accepted ways of writing a name, the rename letters, periods, optional text, "(Unl)", bad
 * CHR dumps, regions, catalogue names, header fields and names that would leave the directory.
 */
#include "run/target_name.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/nes_database.hpp"
#include "settings/cmdline.hpp"
#include "settings/config.hpp"

namespace kelvap {
namespace {

// One record and a file whose header agrees with it (file headers carry no tags).
ImageWork Judge(const std::string& db_line, const TNesCmdLine& cmd, const std::string& cur_file,
                const Settings& settings = {}) {
  // The record line ends in CR LF here and in LF in the tests that parse their own database, so
  // both line endings are exercised.
  const Database db = ParseDatabase(db_line + "\r\n");
  ImageWork w;
  // The only record is number 1, and a match by the image's checksum is not a bad-CHR match.
  w.match = DbMatch::ByImageCrc(1);
  // The file checksum reaches the target name only for a bad-CHR match, as in
  // BadChrNameAndChrCount.
  w.sums.FileCrc = "0a1b2c3d";
  std::string name;
  // The record's own name is thrown away: only its header is wanted, so the file's header agrees
  // with the record.
  GetDbRecord(db, 1, name, w.FileHdr);
  w.FileHdr.Tags = "0000000000";
  DeriveNames(db, cmd, settings, cur_file, w);
  return w;
}

ImageWork Judge(const std::string& db_line, const std::vector<std::string>& args,
                const std::string& cur_file, const Settings& settings = {}) {
  return Judge(db_line, TNesCmdLine(args, "", ""), cur_file, settings);
}

// The name and the tag letters are the only parts of the line that the tests vary.
std::string Record(const std::string& name, const std::string& tags) {
  return "0a1b2c3d;11223344;" + name + ";64;0;8;16;" + tags;
}

TEST(DeriveNames, AcceptedFormsWithoutRenaming) {
  const std::string rec = Record("Example Quest, The", "J");
  struct Case {
    const char* file;
    bool ok;
  };
  // The "(J)" forms match only in the second acceptance stage, which adds the region suffix. "The
  // ..." forms match because the file starts with "the", so "The" is moved to the front of the
  // candidates. All-lower-case files match because the candidates are lowered too. "Example
  // Quest.nes" has lost its "The", so no candidate can match it.
  const Case cases[] = {
      {"Example Quest, The.nes", true},
      {"The Example Quest.nes", true},
      {"the_example_quest.nes", true},
      {"Example Quest, The (J).nes", true},
      {"TheExampleQuest(J).nes", true},
      {"the example quest (j).nes", true},
      {"The_Example_Quest_(J).nes", true},
      {"Example Quest.nes", false},
      {"The Example Quest (U).nes", false},
      {"THE EXAMPLE QUEST.NES", false},  // upper-case letters: candidates keep their case
      {"The Example Quest.NES", false},  // extension compared with case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ImageWork w = Judge(rec, {"-c"}, c.file);
    EXPECT_EQ(c.ok, w.NameOk);
    // Without rename letters the target keeps the database's wording, and one region letter adds
    // no suffix.
    EXPECT_EQ("Example Quest, The", w.TargetName);
    EXPECT_TRUE(w.HeaderOk);
  }
}

TEST(DeriveNames, UpperCaseFileIsNotLowerCased) {
  // The file has upper-case letters, so the candidate is not lowered, and "Game.nes" differs from
  // "GAME.NES".
  EXPECT_FALSE(Judge(Record("Game", "U"), {"-c"}, "GAME.NES").NameOk);
  EXPECT_TRUE(Judge(Record("Game", "U"), {"-c"}, "game.nes").NameOk);
  EXPECT_TRUE(Judge(Record("Game", "U"), {"-c"}, "Game.nes").NameOk);
}

TEST(DeriveNames, RenamingAcceptsOnlyTheExactName) {
  const std::string rec = Record("Example Quest, The", "J");
  // Renaming skips the acceptance stages, so forms that the -c run accepts are rejected here.
  EXPECT_FALSE(Judge(rec, {"-ren"}, "The Example Quest.nes").NameOk);
  EXPECT_FALSE(Judge(rec, {"-ren"}, "Example Quest, The (J).nes").NameOk);
  EXPECT_TRUE(Judge(rec, {"-ren"}, "Example Quest, The.nes").NameOk);

  // The t letter moves "The" to the front of the target itself, so the exact name changes.
  const ImageWork moved = Judge(rec, {"-rent"}, "The Example Quest.nes");
  EXPECT_EQ("The Example Quest", moved.TargetName);
  EXPECT_TRUE(moved.NameOk);
  EXPECT_FALSE(Judge(rec, {"-rent"}, "Example Quest, The.nes").NameOk);
}

TEST(DeriveNames, RenameLettersShapeTheName) {
  const std::string rec = Record("Example Quest, The", "JU");
  struct Case {
    const char* args;
    const char* target;
  };
  // The order of steps shows in "-rensu": spaces are removed before the underscore step runs, so
  // that step finds nothing to change. The c letter adds the region text. No case can match
  // "x.nes", so NameOk stays false.
  const Case cases[] = {
      {"-ren", "Example Quest, The"},       {"-renc", "Example Quest, The (JU)"},
      {"-rentc", "The Example Quest (JU)"}, {"-renl", "example quest, the"},
      {"-rens", "ExampleQuest,The"},        {"-renu", "Example_Quest,_The"},
      {"-rensu", "ExampleQuest,The"},  // no spaces left for the underscores
      {"-rentlu", "the_example_quest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ImageWork w = Judge(rec, {c.args}, "x.nes");
    EXPECT_EQ(c.target, w.TargetName);
    EXPECT_FALSE(w.NameOk);
  }
}

TEST(DeriveNames, Periods) {
  // Default: periods go from the target, and the alternative keeps them.
  ImageWork w = Judge(Record("Example Bros.", "U"), {"-c"}, "Example Bros.nes");
  EXPECT_EQ("Example Bros", w.TargetName);
  EXPECT_EQ("Example Bros.", w.AltName);
  EXPECT_TRUE(w.NameOk);

  w = Judge(Record("Example 2.5", "U"), {"-c"}, "Example 2_5.nes");
  EXPECT_EQ("Example 2_5", w.TargetName);
  EXPECT_TRUE(w.NameOk);

  // Periods kept: the target ends in "." until the very end, and the converted form is the
  // alternative that the acceptance stages try.
  TNesCmdLine keep({"-c"}, "", "");
  keep.RenNoPeriods = false;
  // With periods kept, the target is "Example Bros." until DeriveNames drops the trailing period
  // at its end. WithExt keeps the candidate from getting "..nes" on the way.
  w = Judge(Record("Example Bros.", "U"), keep, "Example Bros.nes");
  EXPECT_EQ("Example Bros", w.TargetName);
  EXPECT_EQ("Example Bros", w.AltName);
  EXPECT_TRUE(w.NameOk);
  w = Judge(Record("Example 2.5", "U"), keep, "Example 2_5.nes");
  EXPECT_EQ("Example 2.5", w.TargetName);
  EXPECT_TRUE(w.NameOk);
  // The exact name with its period matches as well as the underscore alternative does.
  EXPECT_TRUE(Judge(Record("Example 2.5", "U"), keep, "Example 2.5.nes").NameOk);

  // A leading period is converted away before the name is made safe: "hidden.nes" is right.
  for (const TNesCmdLine& cmd : {TNesCmdLine({"-c"}, "", ""), keep}) {
    // Making ".hidden" safe on its own gives "_hidden". Converting the periods first removes the
    // leading period, which gives "hidden". Either way one of the two names matches "hidden.nes".
    w = Judge(Record(".hidden", "U"), cmd, "hidden.nes");
    EXPECT_EQ(cmd.RenNoPeriods ? "hidden" : "_hidden", w.TargetName);
    EXPECT_EQ(cmd.RenNoPeriods ? "_hidden" : "hidden", w.AltName);
    EXPECT_TRUE(w.NameOk);
  }

  // -renp as given on a command line renames, so only the exact name counts.
  w = Judge(Record("Example 2.5", "U"), {"-renp"}, "Example 2_5.nes");
  EXPECT_EQ("Example 2.5", w.TargetName);
  EXPECT_FALSE(w.NameOk);
  EXPECT_TRUE(Judge(Record("Example 2.5", "U"), {"-renp"}, "Example 2.5.nes").NameOk);
}

TEST(DeriveNames, OptionalPartsLongShortAndJoliet) {
  struct Case {
    const char* why;
    std::string name;
    bool short_names;
    bool joliet;
    std::string target;
  };
  // A name with "<...>" is counted two characters shorter before it is compared with the
  // 60-character Joliet limit. The 70-character name counts as 68 and takes the short form. The
  // 62-character name counts as 60, which is not over the limit, so it keeps the long form.
  const std::string n70 = std::string(58, 'a') + " <Rev 1 B>xx";
  const std::string n62 = std::string(50, 'b') + " <Rev 1 B>xx";
  ASSERT_EQ(70u, n70.size());
  ASSERT_EQ(62u, n62.size());
  const Case cases[] = {
      {"long form keeps the text", "Some Game <Rev 1>", false, false, "Some Game Rev 1"},
      {"short form keeps the blank", "Some Game <Rev 1>", true, false, "Some Game "},
      {"Joliet, 70 characters counted as 68", n70, false, true, std::string(58, 'a') + " xx"},
      {"Joliet, 62 characters counted as 60", n62, false, true,
       std::string(50, 'b') + " Rev 1 Bxx"},
      {"without Joliet the long form stays", n70, false, false,
       std::string(58, 'a') + " Rev 1 Bxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Settings s;
    s.SHORT_NAMES = c.short_names;
    s.JOLIET = c.joliet;
    EXPECT_EQ(c.target, Judge(Record(c.name, "U"), {"-c"}, "x.nes", s).TargetName);
  }
}

// The X letter sets the unlicensed tag. The check looks for "(UNL" in the upper-cased name, so
// "(Unl)", "(UNL)" and "(unlicensed)" all stop a second suffix.
TEST(DeriveNames, UnlicensedTagOnce) {
  struct Case {
    const char* name;
    const char* tags;
    bool tag_setting;
    const char* target;
  };
  const Case cases[] = {
      {"Game", "UX", true, "Game (Unl)"},
      {"Game (Unl)", "UX", true, "Game (Unl)"},
      {"Game (UNL)", "UX", true, "Game (UNL)"},
      {"Game (unlicensed)", "UX", true, "Game (unlicensed)"},
      {"Game", "UX", false, "Game"},
      {"Game", "U", true, "Game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.tags);
    Settings s;
    s.TAG_UNLICENSED = c.tag_setting;
    EXPECT_EQ(c.target, Judge(Record(c.name, c.tags), {"-c"}, "x.nes", s).TargetName);
  }
}

TEST(DeriveNames, BadChrNameAndChrCount) {
  const Database db = ParseDatabase(Record("Some Game", "U") + "\n");
  ImageWork w;
  // A match by the PRG checksum is the bad-CHR case here, so the file checksum goes into the name.
  w.match = DbMatch::ByPrgCrc(1);
  w.kind.bad_dump = true;
  w.sums.FileCrc = "99aabbcc";
  std::string name;
  GetDbRecord(db, 1, name, w.FileHdr);
  w.FileHdr.Tags = "0000000000";
  // The record header takes the file's CHR count, so HeaderOk holds even though the two counts
  // differ. The name lacks the new suffix, so NameOk fails.
  w.FileHdr.ChrCount = 4;  // the file's own CHR count differs from the record's 16
  DeriveNames(db, TNesCmdLine({"-c"}, "", ""), Settings{}, "Some Game.nes", w);
  EXPECT_EQ("Some Game (Bad CHR 99aabbcc)", w.TargetName);
  EXPECT_EQ(4, w.DbHdr.ChrCount);
  EXPECT_TRUE(w.HeaderOk);
  EXPECT_FALSE(w.NameOk);
  // The tags only ever set bad_dump, never clear it, so the flag set before the call survives.
  EXPECT_TRUE(w.kind.bad_dump);
}

TEST(DeriveNames, SingleCountriesAlwaysNamed) {
  struct Case {
    const char* tags;
    const char* target;
  };
  // A single country beside a region letter puts that country's name into the target even without
  // -renc. Region letters alone do not.
  const Case cases[] = {
      {"UC", "Game (Canada)"}, {"EF", "Game (France)"}, {"EGe", "Game (Germany)"},
      {"JU", "Game"},  // region letters only with -renc
      {"E", "Game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    const ImageWork w = Judge(Record("Game", c.tags), {"-c"}, std::string(c.target) + ".nes");
    EXPECT_EQ(c.target, w.TargetName);
    EXPECT_TRUE(w.NameOk);
  }
}

// A catalogue name holds its region already and is a file name as it stands: renaming gives
// it exactly, whatever the letters ask for the region, and never a second region.
TEST(DeriveNames, CatalogueNamesKeepTheirRegionOnce) {
  struct Case {
    const char* name;
    const char* tags;
    std::vector<std::string> args;
    const char* target;
  };
  // Catalogue names are neither given region text nor stripped of their periods. "Some Game (U)"
  // already holds its suffix, so no second one is added. The last name is not a catalogue name, so
  // its period goes and "(France)" is added.
  const Case cases[] = {
      {"Pirates! (Germany)", "Ge", {"-ren"}, "Pirates! (Germany)"},
      {"Pirates! (Germany)", "Ge", {"-renc"}, "Pirates! (Germany)"},
      {"Super Mario Bros. (World)", "JUE", {"-ren"}, "Super Mario Bros. (World)"},
      {"R.B.I. Baseball (USA) (Unl)", "UX", {"-renc"}, "R.B.I. Baseball (USA) (Unl)"},
      {"Mega Man (USA, Europe)", "UE", {"-renl"}, "mega man (usa, europe)"},
      {"Some Game (U)", "U", {"-renc"}, "Some Game (U)"},  // an old name with its letters
      {"Some Game Vol. 2", "F", {"-ren"}, "Some Game Vol 2 (France)"},  // an old name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageWork w = Judge(Record(c.name, c.tags), c.args, "x.nes");
    EXPECT_EQ(c.target, w.TargetName);
  }
  // Without renaming the form without periods still counts as right.
  EXPECT_TRUE(
      Judge(Record("Super Mario Bros. (World)", "JUE"), {"-c"}, "Super Mario Bros (World).nes")
          .NameOk);
}

TEST(DeriveNames, TagsAndKindFlags) {
  // The record's tags replace the file's zeros as one ten-character string, and each kind flag is
  // read from its place in that string.
  ImageWork w = Judge(Record("Game", "JZGHB"), {"-c"}, "Game.nes");
  EXPECT_EQ("1000001310", w.FileHdr.Tags);
  EXPECT_TRUE(w.kind.pirate);
  EXPECT_TRUE(w.kind.game_hack);
  EXPECT_FALSE(w.kind.hacked);
  EXPECT_TRUE(w.kind.bad_dump);
  w = Judge(Record("Game", "UM"), {"-c"}, "Game.nes");
  EXPECT_TRUE(w.kind.mapper_hack);
  EXPECT_FALSE(w.kind.bad_dump);
}

TEST(DeriveNames, FileStartingWithTheComparedUnchanged) {
  // A name that merely starts with those letters must still match after "The" handling, so
  // TheFirst has to leave it as it is.
  EXPECT_TRUE(Judge(Record("Theme Park", "U"), {"-c"}, "Theme Park.nes").NameOk);
  EXPECT_TRUE(Judge(Record("Theme Park", "U"), {"-c"}, "theme_park.nes").NameOk);
}

TEST(DeriveNames, HeaderComparedWithReservedBytes) {
  const Database db = ParseDatabase(Record("Game", "U") + "\n");
  ImageWork w;
  w.match = DbMatch::ByImageCrc(1);
  std::string name;
  GetDbRecord(db, 1, name, w.FileHdr);
  // The reserved bytes are part of the comparison, and the name is judged apart from the header.
  w.FileHdr.Reserved[3] = 'x';
  DeriveNames(db, TNesCmdLine({"-c"}, "", ""), Settings{}, "Game.nes", w);
  EXPECT_FALSE(w.HeaderOk);
  EXPECT_TRUE(w.NameOk);

  // The second case starts from a fresh ImageWork so that the first case's reserved byte does not
  // carry over.
  w = ImageWork{};
  w.match = DbMatch::ByImageCrc(1);
  GetDbRecord(db, 1, name, w.FileHdr);
  w.FileHdr.Mirroring = 1;
  DeriveNames(db, TNesCmdLine({"-c"}, "", ""), Settings{}, "Game.nes", w);
  EXPECT_FALSE(w.HeaderOk);
}

TEST(DeriveNames, HostileDatabaseNamesStayInTheDirectory) {
  // Each name is tried with no renaming, with periods kept, and with plain renaming. Every result
  // must stay a single name inside the directory: not empty, with no '/' or NUL, not "." or "..",
  // and with no leading period.
  const char* names[] = {"../../x",     "a/b",  "..",  ".",    "/",           "",
                         "/etc/passwd", "x/..", "...", ". /.", "Game/../../."};
  for (const char* args : {"-c", "-renp", "-ren"}) {
    for (const char* name : names) {
      SCOPED_TRACE(std::string(args) + " [" + name + "]");
      const ImageWork w = Judge(Record(name, "U"), {args}, "x.nes");
      EXPECT_EQ(std::string::npos, w.TargetName.find('/')) << w.TargetName;
      EXPECT_EQ(std::string::npos, w.TargetName.find('\0'));
      EXPECT_NE(".", w.TargetName);
      EXPECT_NE("..", w.TargetName);
      EXPECT_FALSE(w.TargetName.empty());
      EXPECT_NE('.', w.TargetName.front());
    }
  }
}

}  // namespace
}  // namespace kelvap
