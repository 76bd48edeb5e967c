/*
 * Tests the configuration file. On a first run LoadConfig writes the default file, and a second
 * run reads it back without rewriting it. The tests also cover a file with LF line ends, and a
 * file that cannot be created, which throws FatalIoError naming the path. They check the exact
 * default text and ParseConfig's handling of keys, quotes, comments, letters and flags, then
 * ResolveDirs. The field tests are FieldCase tables run by ExpectFields, with expected paths
 * written using "/" and converted to this platform's form by the test helpers.
 */
#include "settings/config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <type_traits>

#include "files/fatal_io_error.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::Native;
using test::NativeAbsolute;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// The expected text for the default settings: 41 lines ended by CR LF, with an empty line before
// each key that starts a group. SMGH, SMTR, JOURNALS and FIXFILES_URL are absent. Tests compare it
// after Native, which turns its "/" into this platform's separator.
const char kDefaultFile[] =
    "DIR_BASE = \r\n"
    "DIR_ASIA = Asia/\r\n"
    "DIR_BACKUP = Backup/\r\n"
    "DIR_BAD = Bad/\r\n"
    "DIR_DUPLICATES = Dupes/\r\n"
    "DIR_EUROPE = Europe/\r\n"
    "DIR_GAMEHACKS = Game Hacks/\r\n"
    "DIR_HACKED = Hacked/\r\n"
    "DIR_JAPAN = Japan/\r\n"
    "DIR_MAPHACKS = Mapper Hacks/\r\n"
    "DIR_NORTHAMERICA = North America/\r\n"
    "DIR_OTHER = Other/\r\n"
    "DIR_PC10 = Playchoice 10/\r\n"
    "DIR_PD = PD/\r\n"
    "DIR_PIRATE = Pirate/\r\n"
    "DIR_TRANS = Translated/\r\n"
    "DIR_UNKNOWN = Unknown/\r\n"
    "DIR_VS = VS Unisystem/\r\n"
    "\r\n"
    "DIR_FIXFILES = fixfiles/\r\n"
    "DIR_SAVESTATES = \r\n"
    "DIR_PATCHES = \r\n"
    "\r\n"
    "MOVE_BAD = TRUE\r\n"
    "MOVE_HACKED = TRUE\r\n"
    "MOVE_PIRATE = TRUE\r\n"
    "SORT_TRANS = TRUE\r\n"
    "SORT_UNLICENSED = FALSE\r\n"
    "\r\n"
    "MISSING_BAD = FALSE\r\n"
    "MISSING_HACKED = TRUE\r\n"
    "MISSING_PIRATE = TRUE\r\n"
    "\r\n"
    "FILE_MISSING = nes_miss.txt\r\n"
    "SHORT_NAMES = FALSE\r\n"
    "JOLIET = FALSE\r\n"
    "TAG_UNLICENSED = TRUE\r\n"
    "\r\n"
    "PARAM_MISSING = \r\n"
    "PARAM_REN = \r\n"
    "NO_BACKUP = FALSE\r\n";

// Everything a new file holds plus the keys it leaves out, for comparing two settings.
std::string Describe(const Settings& s) {
  // Appends DIR_REPAIR, FIXFILES_URL and the SMGH and SMTR flags, which the default text leaves
  // out. Two settings that differ in one of them then describe differently.
  return DefaultConfigText(s) + s.DIR_REPAIR + "|" + s.FIXFILES_URL + "|" + (s.SMGH ? "SMGH" : "") +
         (s.SMTR ? "SMTR" : "");
}

// One setting after reading `text`, and resolving the directories when asked.
template <typename T>
struct FieldCase {
  const char* why;
  const char* text;
  // A pointer to a member lets one table cover any field of type T.
  T Settings::*field;
  T value;
  bool path = true;  // a directory or file name, in this platform's form
};

// Taking the array by reference keeps its length N, so a table is passed without a separate count.
template <typename T, std::size_t N>
void ExpectFields(const FieldCase<T> (&cases)[N], bool resolve) {
  for (const FieldCase<T>& c : cases) {
    SCOPED_TRACE(c.why);
    Settings s;
    ParseConfig(s, c.text);
    if (resolve) {
      ResolveDirs(s, NativeAbsolute("/prog/"), NativeAbsolute("/start/here/"));
    }
    // Only string fields are paths and need converting; flags are compared as they are.
    if constexpr (std::is_same_v<T, std::string>) {
      // After resolving, the expected "/..." path is made an absolute native path; otherwise only
      // its separators are converted.
      const std::string value = resolve ? NativeAbsolute(c.value) : Native(c.value);
      // Rows with `path` false compare literally: letters, the URL, and defaults that no line
      // changed, which keep the "/" they were declared with.
      EXPECT_EQ(c.path ? value : c.value, s.*c.field);
    } else {
      EXPECT_EQ(c.value, s.*c.field);
    }
  }
}

// Both directories are fresh and empty. The first LoadConfig finds no file, so it writes one and
// keeps the built-in values. The empty DIR_BASE then resolves to the start directory, Asia to a
// directory under it, and fixfiles to one under the program directory. The second LoadConfig reads
// that file and must give equal settings, and the file must be left as written because a default
// file is written only where nothing has the name.
TEST(Config, FirstRunWritesTheDefaultFileAndSecondRunReadsItBack) {
  const TempDir program;
  const TempDir start;
  const std::string program_dir = Native(program.path().string() + "/");
  const std::string start_dir = Native(start.path().string() + "/");

  Settings first;
  LoadConfig(first, program_dir, program_dir, start_dir);
  // Directories are written with this platform's separator.
  EXPECT_EQ(Native(kDefaultFile), ReadFile(program.path() / "kelvap.cfg"));
  EXPECT_EQ(start_dir, first.DIR_BASE);
  EXPECT_EQ(start_dir + Native("Asia/"), first.DIR_ASIA);
  EXPECT_EQ(program_dir + Native("fixfiles/"), first.DIR_FIXFILES);

  Settings second;
  LoadConfig(second, program_dir, program_dir, start_dir);
  EXPECT_EQ(Describe(first), Describe(second));
  EXPECT_EQ(Native(kDefaultFile), ReadFile(program.path() / "kelvap.cfg"));  // not rewritten
}

// The base in the file is absolute, so the start directory given plays no part. SMGH is read
// although a new file never holds it.
TEST(Config, ExistingFileIsReadWithLfLineEnds) {
  const TempDir program;
  WriteFile(program.path() / "kelvap.cfg", "DIR_BASE = /roms\nMOVE_BAD = FALSE\nSMGH=TRUE\n");
  Settings s;
  LoadConfig(s, program.path().string() + "/", program.path().string() + "/", "/start/");
  EXPECT_EQ(NativeAbsolute("/roms/"), s.DIR_BASE);
  EXPECT_EQ(NativeAbsolute("/roms/Bad/"), s.DIR_BAD);
  EXPECT_FALSE(s.MOVE_BAD);
  EXPECT_TRUE(s.SMGH);
}

// The configuration directory does not exist. Whether reading or creating the file fails, the
// error names the full path of the file.
TEST(Config, FileThatCannotBeCreatedIsFatal) {
  const TempDir program;
  const std::string missing_dir = program.path().string() + "/absent/";
  Settings s;
  try {
    LoadConfig(s, missing_dir, missing_dir, "/start/");
    FAIL() << "no error";
  } catch (const FatalIoError& e) {
    EXPECT_EQ(missing_dir + "kelvap.cfg", e.path());
  }
}

// SMGH and FIXFILES_URL are given non-default values to show that keys that are never written do
// not reach the text. The count of "\n" matches the 41 lines that the header promises.
TEST(Config, DefaultTextHasFortyOneLinesAndOmitsReadOnlyKeys) {
  Settings s;
  s.SMGH = true;
  s.FIXFILES_URL = "http://elsewhere/";
  const std::string text = DefaultConfigText(s);
  EXPECT_EQ(Native(kDefaultFile), text);
  EXPECT_EQ(41, std::count(text.begin(), text.end(), '\n'));
}

// For example, after a CMDLINE line later values keep their quotes, so the separator is added
// after the closing quote: "\"/my roms\"/". The line after a 0x1A is never read, so the first
// DIR_BAD stands. Braced comments are removed inside a value, but a "}" before any "{" leaves the
// text as written.
TEST(Config, ParseTextValues) {
  const FieldCase<std::string> cases[] = {
      {"key case and blanks do not matter", "  dir_base =  /Roms  \r\n", &Settings::DIR_BASE,
       "/Roms/"},
      {"separator not doubled", "DIR_ASIA = Far East/\r\n", &Settings::DIR_ASIA, "Far East/"},
      {"backslashes become separators", "DIR_BAD = C:\\Roms\\Bad\r\n", &Settings::DIR_BAD,
       "C:/Roms/Bad/"},
      {"trailing backslash", "DIR_ASIA = Asia\\\r\n", &Settings::DIR_ASIA, "Asia/"},
      {"quoted value loses its quotes", "DIR_BASE = \"/my roms\"\r\n", &Settings::DIR_BASE,
       "/my roms/"},
      {"inner quotes stay", "DIR_BASE = \"a\"b\"\r\n", &Settings::DIR_BASE, "a\"b/"},
      {"quoted key", "\"dir_bad\" = Broken\r\n", &Settings::DIR_BAD, "Broken/"},
      {"after CMDLINE quotes stay", "CMDLINE = -ren\r\nDIR_BASE = \"/my roms\"\r\n",
       &Settings::DIR_BASE, "\"/my roms\"/"},
      {"CMDLINE's own key is still unquoted", "\"CMDLINE\" = x\nDIR_BAD = \"B\"\n",
       &Settings::DIR_BAD, "\"B\"/"},
      {"braced comment before the key", "{sorted} DIR_BAD = Broken\r\n", &Settings::DIR_BAD,
       "Broken/"},
      {"comment-only line is skipped", "{DIR_BAD = X}\r\nDIR_BAD = Broken", &Settings::DIR_BAD,
       "Broken/"},
      {"comments inside the value", "DIR_BAD = Bro{a}ken{b}\r\n", &Settings::DIR_BAD, "Broken/"},
      {"close before open ends the removal", "DIR_BAD = a}b{c}\r\n", &Settings::DIR_BAD, "a}b{c}/"},
      {"unclosed brace stays", "DIR_BAD = a{b\r\n", &Settings::DIR_BAD, "a{b/"},
      {"empty directory value", "DIR_PD = \r\n", &Settings::DIR_PD, ""},
      {"last occurrence wins", "DIR_BAD = one\nDIR_BAD = two\n", &Settings::DIR_BAD, "two/"},
      // Built-in defaults stay as declared.
      {"line without equals sign", "DIR_BAD Broken\r\n", &Settings::DIR_BAD, "Bad/", false},
      {"no key for the repair directory", "DIR_REPAIR = Fix\r\n", &Settings::DIR_REPAIR, "Repair/",
       false},
      {"0x1A ends the file", "DIR_BAD = one\r\n\x1A\r\nDIR_BAD = two\r\n", &Settings::DIR_BAD,
       "one/"},
      {"letters upper-cased and cut to ten", "PARAM_REN = abcdefghijklm\r\n", &Settings::PARAM_REN,
       "ABCDEFGHIJ", false},
      {"missing-list letters", "param_missing = bc\r\n", &Settings::PARAM_MISSING, "BC", false},
      {"file name stored as written", "FILE_MISSING = Missing.TXT\r\n", &Settings::FILE_MISSING,
       "Missing.TXT"},
      {"file name with backslash", "FILE_MISSING = lists\\miss.txt\r\n", &Settings::FILE_MISSING,
       "lists/miss.txt"},
      {"value may hold an equals sign", "FIXFILES_URL = https://x.example/?get=ips\r\n",
       &Settings::FIXFILES_URL, "https://x.example/?get=ips", false},
  };
  // Without resolving, directory values only gain a trailing separator and have their separators
  // converted.
  ExpectFields(cases, false);
}

// Quotes are removed first, then only "TRUE" in any case counts as true. Any other text, the empty
// value and "TRUE!" included, is false.
TEST(Config, ParseFlags) {
  const FieldCase<bool> cases[] = {
      {"not TRUE is false", "MOVE_BAD = yes", &Settings::MOVE_BAD, false},
      {"empty is false", "MOVE_BAD = ", &Settings::MOVE_BAD, false},
      {"TRUE must be all", "MOVE_BAD = TRUE!", &Settings::MOVE_BAD, false},
      {"any case", "SORT_UNLICENSED = true", &Settings::SORT_UNLICENSED, true},
      {"quoted", "NO_BACKUP = \"TRUE\"", &Settings::NO_BACKUP, true},
      {"read though never written", "SMGH = TRUE", &Settings::SMGH, true},
      {"no blanks needed", "smtr=True", &Settings::SMTR, true},
      {"FALSE", "TAG_UNLICENSED = FALSE", &Settings::TAG_UNLICENSED, false},
  };
  ExpectFields(cases, false);
}

// The program directory is "/prog/" and the start directory is "/start/here/". A relative base
// such as "Sorted" becomes "/prog/Sorted/", and the sort directories fall under it. A value
// starting with "." is taken against the start directory, so "..\\Europe" gives "/start/Europe/".
// An empty sort directory is the start directory, not the base. Save-state, patch and fix-file
// directories resolve against the program directory, and when empty they stay empty.
TEST(Config, ResolveDirs) {
  const FieldCase<std::string> cases[] = {
      {"empty base is the start directory", "", &Settings::DIR_BASE, "/start/here/"},
      {"sort directory under the start directory", "", &Settings::DIR_JAPAN, "/start/here/Japan/"},
      {"repair directory under the base", "DIR_BASE = Sorted", &Settings::DIR_REPAIR,
       "/prog/Sorted/Repair/"},
      {"relative base under the program directory", "DIR_BASE = Sorted", &Settings::DIR_BASE,
       "/prog/Sorted/"},
      {"sort directory under a relative base", "DIR_BASE = Sorted", &Settings::DIR_JAPAN,
       "/prog/Sorted/Japan/"},
      {"absolute base", "DIR_BASE = /roms/", &Settings::DIR_BACKUP, "/roms/Backup/"},
      {"absolute sort directory", "DIR_BASE = Sorted\nDIR_BAD = /elsewhere/bad", &Settings::DIR_BAD,
       "/elsewhere/bad/"},
      {"leading dot: start directory", "DIR_BASE = Sorted\nDIR_EUROPE = ..\\Europe",
       &Settings::DIR_EUROPE, "/start/Europe/"},
      {"a lone dot", "DIR_BASE = /roms\nDIR_OTHER = .", &Settings::DIR_OTHER, "/start/here/"},
      {"empty sort directory is the start directory",
       "DIR_BASE = Sorted\nDIR_PD = ", &Settings::DIR_PD, "/start/here/"},
      {"dot-dot inside a value", "DIR_BASE = /roms/a/../b", &Settings::DIR_VS,
       "/roms/b/VS Unisystem/"},
      {"fix files under the program directory", "DIR_BASE = Sorted", &Settings::DIR_FIXFILES,
       "/prog/fixfiles/"},
      {"empty save-state directory stays empty", "", &Settings::DIR_SAVESTATES, ""},
      {"save states under the program directory", "DIR_BASE = /roms\nDIR_SAVESTATES = saves",
       &Settings::DIR_SAVESTATES, "/prog/saves/"},
      {"patches, leading dot", "DIR_PATCHES = ./ips", &Settings::DIR_PATCHES, "/start/here/ips/"},
      {"empty fix-file directory stays empty", "DIR_FIXFILES = ", &Settings::DIR_FIXFILES, ""},
  };
  ExpectFields(cases, true);
}

}  // namespace
}  // namespace kelvap
