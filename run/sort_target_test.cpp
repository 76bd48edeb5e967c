/*
 * Tests the sorting decisions as tables of cases, each run under SCOPED_TRACE against default
 * Settings: which rule of ClassifyForSort wins, when SortTag replaces the digits with a kind word,
 * which directory and levels SortTarget builds, and how an image that could not be repaired goes
 * to the repair directory.
 */
#include "run/sort_target.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "tests/test_support.hpp"

namespace kelvap {
namespace {

TEST(ClassifyForSort, LastRuleThatHoldsDecides) {
  const Settings s;
  struct Case {
    const char* kind;
    std::string dir;
    bool regional;
  };
  // Expected values follow the table order of kDigitRules: in "0000001110" the pirate (position 7)
  // and hacked (position 8) digits match first and the bad digit (position 9) is tested later, so
  // DIR_BAD wins.
  const Case cases[] = {
      {"0000000000", s.DIR_OTHER, false},
      {"1100000000", s.DIR_NORTHAMERICA, true},  // North America beats Japan
      {"1010000000", s.DIR_JAPAN, true},         // Japan beats Europe
      {"0101000000", s.DIR_ASIA, true},          // Asia beats North America
      {"0030000000", s.DIR_EUROPE, true},        // any digit above 0
      {"0100000010", s.DIR_NORTHAMERICA, true},  // region beats bad dump
      {"0000001000", s.DIR_PIRATE, false},
      {"0000000100", s.DIR_HACKED, false},
      {"0000000200", s.DIR_MAPHACKS, false},
      {"0000000300", s.DIR_GAMEHACKS, false},
      {"0000000010", s.DIR_BAD, false},
      {"0000001110", s.DIR_BAD, false},
      {"1000100000", s.DIR_VS, false},  // system beats region
      {"0100200000", s.DIR_PC10, false},
      {"0000300000", s.DIR_PD, false},
      {"0110010000", s.DIR_TRANS, false},  // translation beats everything
      {"0000000001", "", false},           // unlicensed alone matches nothing
      {"PIRATE", s.DIR_PIRATE, false},
      {"MAPHACKS", s.DIR_MAPHACKS, false},
      {"GAMEHACKS", s.DIR_GAMEHACKS, false},
      {"HACKED", s.DIR_HACKED, false},
      {"BAD", s.DIR_BAD, false},
      {"bad", "", false},
      {"100000000", "", false},  // nine digits are no tag text
      {"10000000x0", "", false},
  };
  // SCOPED_TRACE puts the kind into any failure message of the loop body.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const SortClass result = ClassifyForSort(c.kind, s);
    EXPECT_EQ(c.dir, result.Dir);
    EXPECT_EQ(c.regional, result.Regional);
  }
}

TEST(SortTag, KindWordsReplaceTheDigitsBySetting) {
  struct Case {
    const char* why;
    ImageKind kind;
    std::function<void(Settings&)> set;
    const char* tag;
  };
  // Cases using `none` expect a kind word, so they rely on the defaults having MOVE_PIRATE,
  // MOVE_HACKED and MOVE_BAD on.
  const auto none = [](Settings&) {};
  const Case cases[] = {
      {"digits alone", {}, none, "0010000000"},
      {"pirate", {.pirate = true}, none, "PIRATE"},
      {"pirate kept with its region",
       {.pirate = true},
       [](Settings& s) { s.MOVE_PIRATE = false; },
       "0010000000"},
      {"mapper hack", {.mapper_hack = true}, none, "MAPHACKS"},
      {"mapper hack kept",
       {.mapper_hack = true},
       [](Settings& s) { s.MOVE_HACKED = false; },
       "0010000000"},
      {"game hack needs no setting",
       {.game_hack = true},
       [](Settings& s) { s.MOVE_HACKED = false; },
       "GAMEHACKS"},
      {"hacked beats game hack", {.game_hack = true, .hacked = true}, none, "HACKED"},
      {"bad beats everything",
       {.pirate = true, .mapper_hack = true, .game_hack = true, .hacked = true, .bad_dump = true},
       none,
       "BAD"},
      {"bad kept", {.bad_dump = true}, [](Settings& s) { s.MOVE_BAD = false; }, "0010000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A fresh Settings per case keeps one case's change from reaching the next.
    Settings settings;
    c.set(settings);
    EXPECT_EQ(c.tag, SortTag("0010000000", c.kind, settings));
  }
}

TEST(SortTarget, ConfiguredDirectoryAndLevels) {
  struct Case {
    const char* why;
    std::string kind;  // "pirate", "maphack", "gamehack" or empty
    std::function<void(SortInput&, Settings&)> set;
    std::function<std::string(const Settings&)> dir;
  };
  // A known image; the cases change what they test.
  const auto known = [](const char* tags) {
    // Only the tags and the database match are set; every case changes the rest itself.
    SortInput in;
    in.tags = tags;
    in.in_database = true;
    return in;
  };
  const Case cases[] = {
      {"Europe, bad, MOVE_BAD", "",
       [&](SortInput& in, Settings&) {
         in = known("0010000010");
         // With the default MOVE_BAD, SortTag turns the bad dump into "BAD", which beats the
         // Europe digit.
         in.bad_dump = true;
       },
       [](const Settings& s) { return s.DIR_BAD; }},
      {"Europe, bad, not MOVE_BAD", "",
       [&](SortInput& in, Settings& s) {
         in = known("0010000010");
         in.bad_dump = true;
         // The digits stay, and the bad digit at position 9 loses to the Europe rule tested after
         // it.
         s.MOVE_BAD = false;
       },
       [](const Settings& s) { return s.DIR_EUROPE; }},
      {"game hack, not MOVE_HACKED", "gamehack",
       [&](SortInput& in, Settings& s) {
         in = known("0100000300");
         s.MOVE_HACKED = false;
       },
       [](const Settings& s) { return s.DIR_GAMEHACKS; }},
      {"mapper hack with a region, not MOVE_HACKED", "maphack",
       [&](SortInput& in, Settings& s) {
         in = known("0100000200");
         // Digits stay: position 8 '2' picks DIR_MAPHACKS, then the North America digit at
         // position 2, tested later, takes over.
         s.MOVE_HACKED = false;
       },
       [](const Settings& s) { return s.DIR_NORTHAMERICA; }},
      {"mapper hack without a region, not MOVE_HACKED", "maphack",
       [&](SortInput& in, Settings& s) {
         in = known("0000000200");
         // With no region digit the position 8 rule stands, so the digits alone reach
         // DIR_MAPHACKS.
         s.MOVE_HACKED = false;
       },
       [](const Settings& s) { return s.DIR_MAPHACKS; }},
      {"unknown", "", [](SortInput&, Settings&) {},
       [](const Settings& s) { return s.DIR_UNKNOWN; }},
      {"unknown with an impossible header", "",
       [](SortInput& in, Settings&) { in.bad_dump = true; },
       [](const Settings& s) { return s.DIR_BAD; }},
      {"unknown with an impossible header, not MOVE_BAD", "",
       [](SortInput& in, Settings& s) {
         // Not in the database, yet the "BAD" tag is still classified, so DIR_BAD rather than
         // DIR_UNKNOWN.
         in.bad_dump = true;
         // The tag stays "0000000000" and the image is unknown, so DIR_UNKNOWN.
         s.MOVE_BAD = false;
       },
       [](const Settings& s) { return s.DIR_UNKNOWN; }},
      {"only the unlicensed digit", "", [&](SortInput& in, Settings&) { in = known("0000000001"); },
       [](const Settings& s) { return s.DIR_OTHER; }},
      {"database mapper 4", "",
       [&](SortInput& in, Settings&) {
         in = known("0010000000");
         in.sort_by_mapper = true;
         in.db_mapper = 4;
         // A known image takes the database mapper: 4 becomes "004", and the file's 1 is ignored.
         in.file_mapper = 1;
       },
       [](const Settings& s) { return s.DIR_EUROPE + "004/"; }},
      {"unknown: own mapper 123", "",
       [](SortInput& in, Settings&) {
         in.sort_by_mapper = true;
         in.db_mapper = 4;
         // Unknown here, so the file's 123 is used and the database's 4 is ignored.
         in.file_mapper = 123;
       },
       [](const Settings& s) { return s.DIR_UNKNOWN + "123/"; }},
      {"unlicensed in a region", "",
       [&](SortInput& in, Settings& s) {
         in = known("0010000001");
         s.SORT_UNLICENSED = true;
       },
       [](const Settings& s) { return s.DIR_EUROPE + "Unlicensed/"; }},
      {"unlicensed pirate: no level", "pirate",
       [&](SortInput& in, Settings& s) {
         in = known("0010001001");
         // The pirate word makes the base non-regional, so SORT_UNLICENSED adds nothing.
         s.SORT_UNLICENSED = true;
       },
       [](const Settings& s) { return s.DIR_PIRATE; }},
      {"unlicensed, SORT_UNLICENSED off", "",
       [&](SortInput& in, Settings&) { in = known("0010000001"); },
       [](const Settings& s) { return s.DIR_EUROPE; }},
      {"bad CHR", "",
       [&](SortInput& in, Settings&) {
         in = known("0100000000");
         // Together with the default MOVE_BAD, these make the tag "BAD" and add the "CHR" level.
         in.bad_dump = in.bad_chr = in.sort_bad_chr = true;
       },
       [](const Settings& s) { return s.DIR_BAD + "CHR/"; }},
      {"bad CHR without the letter B", "",
       [&](SortInput& in, Settings&) {
         in = known("0100000000");
         // Without sort_bad_chr the bad dump still goes to DIR_BAD, but with no level.
         in.bad_dump = in.bad_chr = true;
       },
       [](const Settings& s) { return s.DIR_BAD; }},
      {"translation language", "",
       [&](SortInput& in, Settings&) {
         in = known("0000010000");
         // The test expects TranslationLanguage to give "German" for this name.
         in.target_name = "Game (German by Somebody)";
       },
       [](const Settings& s) { return s.DIR_TRANS + "German/"; }},
      {"translation, SORT_TRANS off", "",
       [&](SortInput& in, Settings& s) {
         in = known("0000010000");
         in.target_name = "Game (German)";
         // With SORT_TRANS off the translation stays in DIR_TRANS with no language level.
         s.SORT_TRANS = false;
       },
       [](const Settings& s) { return s.DIR_TRANS; }},
      {"unlicensed level above the mapper level", "",
       [&](SortInput& in, Settings& s) {
         in = known("0010000001");
         in.sort_by_mapper = true;
         in.db_mapper = 66;
         // Both levels are set: Unlicensed comes before the mapper level, and 66 becomes "066".
         s.SORT_UNLICENSED = true;
       },
       [](const Settings& s) { return s.DIR_EUROPE + "Unlicensed/066/"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Settings settings;
    SortInput in;
    c.set(in, settings);
    // The ImageKind is rebuilt from the case's word and bad_dump, and sort_tag derived through
    // SortTag as SortInputOf does; hacked stays false.
    ImageKind kind;
    kind.pirate = c.kind == "pirate";
    kind.mapper_hack = c.kind == "maphack";
    kind.game_hack = c.kind == "gamehack";
    kind.bad_dump = in.bad_dump;
    in.sort_tag = SortTag(in.tags, kind, settings);
    const SortPlace place = SortTarget(in, settings);
    // Levels are added with this platform's separator to the configured directories.
    EXPECT_EQ(test::Native(c.dir(settings)), test::Native(place.dir));
    // None of these cases sets cant_repair, so none asks for the repair directory.
    EXPECT_FALSE(place.queue_repair_dir);
  }
}

// cant_repair wins over the Europe directory and the mapper level; the second call shows the
// repair directory is asked for only while repair_dir_queued is false.
TEST(SortTarget, ImageThatCouldNotBeRepairedGoesToTheRepairDirectory) {
  Settings settings;
  SortInput in;
  in.sort_tag = in.tags = "0010000000";
  in.in_database = in.cant_repair = in.sort_by_mapper = true;
  SortPlace place = SortTarget(in, settings);
  EXPECT_EQ(settings.DIR_REPAIR, place.dir);
  EXPECT_TRUE(place.queue_repair_dir);
  in.repair_dir_queued = true;
  place = SortTarget(in, settings);
  EXPECT_EQ(settings.DIR_REPAIR, place.dir);
  EXPECT_FALSE(place.queue_repair_dir);
}

}  // namespace
}  // namespace kelvap
