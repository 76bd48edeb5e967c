/*
 * Table-driven tests of argument splitting, value options, unknown-option messages and the
 * data-home choice. Each test lists cases with a reason, or the arguments themselves, as its
 * trace. It runs ParseArguments or ChooseDataHome once per case and compares every relevant field,
 * so a failing case names itself without stopping the rest. Joined turns lists into
 * space-separated text so each expectation stays one string.
 */
#include "settings/long_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/data_home.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

// Joins with single spaces, and an empty list gives "". An empty item adds nothing while out is
// still empty, so {""} also joins to "".
std::string Joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) {
    out += (out.empty() ? "" : " ") + item;
  }
  return out;
}

TEST(LongOptions, ArgumentsSplitIntoLongOptionsOptionsAndPaths) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    bool help, version;
    const char* options;
    const char* paths;
  };
  // The cases cover long options pulled out with the rest kept in order, case-insensitive names,
  // "--" making every later argument a path, empty arguments as paths, and each single-dash tail
  // form passing unchanged.
  const Case cases[] = {
      {"long options come out, the rest keeps its order",
       {"-c", "roms/", "--help", "-SORTmb"},
       true,
       false,
       "-c -SORTmb",
       "roms/"},
      {"long options ignore letter case like the others", {"--VERSION"}, false, true, "", ""},
      {"after -- everything is a path",
       {"-c", "--", "-odd.nes", "--help"},
       false,
       false,
       "-c",
       "-odd.nes --help"},
      {"empty arguments stay paths for the driver to skip", {"", "-q"}, false, false, "-q", ""},
      {"every tail form",
       {"-m$1F", "-renUSCLTP", "-missingcbn", "-f4", "-o/x/out.txt", "-dbase2"},
       false,
       false,
       "-m$1F -renUSCLTP -missingcbn -f4 -o/x/out.txt -dbase2",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ParsedArgs parsed = ParseArguments(c.args);
    // Every case here must parse cleanly; the other fields are still compared after a failure,
    // which shows how far parsing got.
    EXPECT_EQ("", parsed.error);
    EXPECT_EQ(c.help, parsed.long_options.Help);
    EXPECT_EQ(c.version, parsed.long_options.Version);
    EXPECT_EQ(c.options, Joined(parsed.options));
    EXPECT_EQ(c.paths, Joined(parsed.paths));
  }
}

// The report's file follows "=" only: the next argument stays a path, so a shell-expanded
// pattern can never make an image the report's file. A run's number after --undo is attached or
// the next argument when that is only digits; the directory of --base attached or next.
TEST(LongOptions, ValueOptionsTakeTheirValues) {
  struct Case {
    std::vector<std::string> args;
    bool json;
    const char* file;
    const char* which;
    const char* base;
    const char* paths;
    const char* error;
  };
  // Columns follow Case: arguments, Json, JsonFile, UndoWhich, Base, paths, error. "--json a.nes"
  // shows the report's file never comes from the next argument.
  const Case cases[] = {
      {{"--json", "a.nes"}, true, "", "", "", "a.nes", ""},
      {{"--JSON=Report.json", "-c"}, true, "Report.json", "", "", "", ""},
      {{"--json=-"}, true, "-", "", "", "", ""},
      {{"--json="}, false, "", "", "", "", "option --json= needs a file name"},
      {{"-c"}, false, "", "", "", "", ""},
      {{"--undo", "2"}, false, "", "2", "", "", ""},
      {{"--undo=3"}, false, "", "3", "", "", ""},
      {{"--undo", "roms/"}, false, "", "", "", "roms/", ""},
      {{"-sort", "--base", "roms/", "roms/"}, false, "", "", "roms/", "roms/", ""},
      {{"--base=/x/"}, false, "", "", "/x/", "", ""},
      {{"--base"}, false, "", "", "", "", "option --base needs DIR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const ParsedArgs parsed = ParseArguments(c.args);
    // Fields are compared even when an error is expected, so a refused "--json=" must also leave
    // Json false.
    EXPECT_EQ(c.error, parsed.error);
    EXPECT_EQ(c.json, parsed.long_options.Json);
    EXPECT_EQ(c.file, parsed.long_options.JsonFile);
    EXPECT_EQ(c.which, parsed.long_options.UndoWhich);
    EXPECT_EQ(c.base, parsed.long_options.Base);
    EXPECT_EQ(c.paths, Joined(parsed.paths));
  }
}

TEST(LongOptions, UnknownOptionsNameTheClosestOne) {
  struct Case {
    const char* arg;
    const char* error;
  };
  // The "--help=now" case checks that a switch given a value is reported without a closest option.
  const Case cases[] = {
      {"-reapir", "unknown option -reapir (the closest option is -repair)"},
      {"-SUBB", "unknown option -SUBB (the closest option is -sub)"},
      {"--hlep", "unknown option --hlep (the closest option is --help)"},
      {"--dryrun=yes", "unknown option --dryrun (the closest option is --dry-run)"},
      {"-renx", "unknown option -renx (the closest option is -ren[uscltp])"},
      {"-mapper", "unknown option -mapper (the closest option is -m#)"},
      {"-m", "unknown option -m (the closest option is -m#)"},
      {"-missingz", "unknown option -missingz (the closest option is -missing[cbn])"},
      {"-q0", "unknown option -q0 (the closest option is -q[o])"},
      {"-", "unknown option - (the closest option is -c)"},
      {"--help=now", "option --help takes no value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    // The error stops at the first bad argument, wherever it stands.
    EXPECT_EQ(c.error, ParseArguments({"-c", "roms/", c.arg, "-nonsense"}).error);
  }
}

TEST(DataHome, Choice) {
  struct Case {
    const char* why;
    HomeFacts facts;  // paths in POSIX form, made this platform's below
    const char* data;
    const char* config;
  };
  // Every flag is false and both user directories are known, so the base case lands in the user's
  // directories.
  const HomeFacts installed{.program_dir = "/usr/bin/",
                            .user_data_dir = "/home/u/.local/share/",
                            .user_config_dir = "/home/u/.config/"};
  // Copies installed and applies one change, so each case states only how it differs.
  const auto with = [&installed](auto change) {
    HomeFacts facts = installed;
    change(facts);
    return facts;
  };
  const Case cases[] = {
      {"the user's directories, each with kelvap", installed, "/home/u/.local/share/kelvap/",
       "/home/u/.config/kelvap/"},
      {"a writable program directory is not used by itself",
       with([](HomeFacts& f) { f.program_dir_writable = true; }), "/home/u/.local/share/kelvap/",
       "/home/u/.config/kelvap/"},
      {"KELVAP_HOME wins over everything",
       with([](HomeFacts& f) {
         // Files beside the program are set too, to show that the variable outranks them.
         f.kelvap_home = "/opt/k";
         f.files_beside_program = true;
       }),
       "/opt/k/", "/opt/k/"},
      {"files beside the program keep being used",
       with([](HomeFacts& f) { f.files_beside_program = true; }), "/usr/bin/", "/usr/bin/"},
      {"no user directory known", with([](HomeFacts& f) { f.user_config_dir = ""; }), "/usr/bin/",
       "/usr/bin/"},
      {"where files lie beside the program by habit: a writable program directory",
       with([](HomeFacts& f) {
         f.program_dir_first = true;
         f.program_dir_writable = true;
       }),
       "/usr/bin/", "/usr/bin/"},
      {"by habit, but the program directory cannot be written",
       with([](HomeFacts& f) {
         f.program_dir_first = true;
         // With both user directories equal, one expected path checks that the capitalised name is
         // used for data and configuration alike.
         f.user_config_dir = f.user_data_dir;
       }),
       "/home/u/.local/share/Kelvap/", "/home/u/.local/share/Kelvap/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    HomeFacts facts = c.facts;
    // Paths pass through test::NativeAbsolute so the POSIX-form cases hold on each platform; empty
    // fields stay empty because emptiness itself steers the choice.
    for (std::string* path : {&facts.kelvap_home, &facts.program_dir, &facts.user_data_dir,
                              &facts.user_config_dir}) {
      if (!path->empty()) {
        *path = test::NativeAbsolute(*path);
      }
    }
    const DataHome home = ChooseDataHome(facts);
    // The KELVAP_HOME case gives "/opt/k" and expects "/opt/k/", so the trailing separator must
    // come from ChooseDataHome.
    EXPECT_EQ(test::NativeAbsolute(c.data), home.data_dir);
    EXPECT_EQ(test::NativeAbsolute(c.config), home.config_dir);
  }
}

}  // namespace
}  // namespace kelvap
