#include "settings/long_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/data_home.hpp"
#include "tests/test_support.hpp"

namespace kelvap {
namespace {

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
    EXPECT_EQ("", parsed.error);
    EXPECT_EQ(c.help, parsed.long_options.Help);
    EXPECT_EQ(c.version, parsed.long_options.Version);
    EXPECT_EQ(c.options, Joined(parsed.options));
    EXPECT_EQ(c.paths, Joined(parsed.paths));
  }
}

TEST(LongOptions, UnknownOptionsNameTheClosestOne) {
  struct Case {
    const char* arg;
    const char* error;
  };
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
    const char* kelvap_home;
    bool writable;
    const char* user_data;
    const char* dir;
  };
  const Case cases[] = {
      {"KELVAP_HOME wins", "/opt/k", false, "/home/u/.local/share/", "/opt/k/"},
      {"a writable program directory", "", true, "/home/u/.local/share/", "/usr/bin/"},
      {"an installed program", "", false, "/home/u/.local/share/", "/home/u/.local/share/kelvap/"},
      {"no user directory known", "", false, "", "/usr/bin/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string user_data = *c.user_data ? test::NativeAbsolute(c.user_data) : "";
    EXPECT_EQ(
        test::NativeAbsolute(c.dir),
        ChooseDataHome(c.kelvap_home, test::NativeAbsolute("/usr/bin/"), c.writable, user_data)
            .dir);
  }
}

}  // namespace
}  // namespace kelvap
