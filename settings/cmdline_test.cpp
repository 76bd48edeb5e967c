/*
 * Tests TNesCmdLine: how FindOption matches a stem, the fixed order in which options apply and
 * undo one another, every form in the single-dash table, the "-m" number and ParseWholeNumber.
 * Most tests compare the one-line text that Changed builds from the fields that differ from a
 * command line with no arguments. Any field set by mistake therefore shows up in that text. Each
 * table row carries a reason string, which SCOPED_TRACE prints when the row fails.
 */
#include "settings/cmdline.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace kelvap {
namespace {

// The fields that differ from their defaults, in declaration order: "Crc Rename !RenNoPeriods
// MapperFilter=4". Comparing whole descriptions also catches fields set by mistake.
std::string Changed(const TNesCmdLine& c) {
  // A command line with no arguments and no configured letters gives every default. Each field is
  // compared against this object instead of a written-out value, so a changed default in the class
  // does not change the descriptions.
  const TNesCmdLine d({}, "", "");
  std::string out;
  // The name is appended only when the value differs. A flag that is true by default and was
  // cleared gets "!" in front, e.g. "-renp" leaves RenNoPeriods false and adds "!RenNoPeriods". A
  // space goes only between entries.
  auto flag = [&](const char* name, bool value, bool default_value) {
    if (value != default_value) {
      out += std::string(out.empty() ? "" : " ") + (value ? "" : "!") + name;
    }
  };
// The macro turns the field into both its printed name and the value read, so the two cannot drift
// apart. The calls follow declaration order, which fixes the order of words in the description; a
// field not listed here never appears in it.
#define KELVAP_FLAG(name) flag(#name, c.name, d.name)
  KELVAP_FLAG(Crc);
  KELVAP_FLAG(ExtInfo);
  KELVAP_FLAG(OutputToFile);
  KELVAP_FLAG(Resize);
  KELVAP_FLAG(Repair);
  KELVAP_FLAG(SubDirs);
  KELVAP_FLAG(UnknownOnly);
  KELVAP_FLAG(ShowBlocks);
  KELVAP_FLAG(Ips);
  KELVAP_FLAG(Missing);
  KELVAP_FLAG(MissingFull);
  KELVAP_FLAG(MissingByCountry);
  KELVAP_FLAG(MissingNew);
  KELVAP_FLAG(Sort);
  KELVAP_FLAG(SortByMapper);
  KELVAP_FLAG(SortBadChr);
  KELVAP_FLAG(FilterFourScreen);
  KELVAP_FLAG(FilterBattery);
  KELVAP_FLAG(FilterHorizontal);
  KELVAP_FLAG(FilterTrainer);
  KELVAP_FLAG(FilterVertical);
  KELVAP_FLAG(Rename);
  KELVAP_FLAG(RenCountry);
  KELVAP_FLAG(RenLower);
  KELVAP_FLAG(RenTheFirst);
  KELVAP_FLAG(RenNoPeriods);
  KELVAP_FLAG(RenNoSpaces);
  KELVAP_FLAG(RenUnderscores);
  KELVAP_FLAG(DbaseMode);
  KELVAP_FLAG(Dbase2Mode);
  KELVAP_FLAG(Quiet);
  KELVAP_FLAG(QuietFile);
  KELVAP_FLAG(Help);
  KELVAP_FLAG(Log);
  KELVAP_FLAG(NoBackup);
#undef KELVAP_FLAG
  // The default is -1, so any mapper that was read shows, e.g. "-m4" gives "MapperFilter=4".
  if (c.MapperFilter != d.MapperFilter) {
    out += (out.empty() ? "" : " ") + std::string("MapperFilter=") + std::to_string(c.MapperFilter);
  }
  // The name is shown as stored, upper-cased like every rest FindOption returns: "-olist.txt"
  // gives "OutputName=LIST.TXT".
  if (!c.OutputName.empty()) {
    out += (out.empty() ? "" : " ") + std::string("OutputName=") + c.OutputName;
  }
  return out;
}

// An option ending in "*" or "#" matches any argument that starts with its stem, case ignored, and
// returns the text after the stem. Without a marker the argument must equal the option. So
// "-missing" is taken for "-m#" with rest "ISSING", while "-repairs" does not match "-repair".
TEST(CmdLine, FindOptionMatchesTheFirstArgumentByStem) {
  struct Case {
    const char* why;
    const char* option;
    std::vector<std::string> args;
    int index;
    const char* rest;
  };
  const Case cases[] = {
      {"case does not matter", "-ren*", {"-ReN"}, 1, ""},
      {"rest is upper-cased", "-ren*", {"roms/", "-renlu"}, 2, "LU"},
      {"first match wins", "-m#", {"-m4", "-m7"}, 1, "4"},
      {"every -m... is a candidate", "-m#", {"-missing", "-m4"}, 1, "ISSING"},
      {"no marker: whole argument", "-res", {"-resize"}, -1, ""},
      {"no marker: no longer form", "-resize", {"-res"}, -1, ""},
      {"no marker: no trailing text", "-repair", {"-repairs"}, -1, ""},
      {"marker with nothing after it", "-o*", {"-O"}, 1, ""},
      {"shorter argument", "-missing*", {"-miss"}, -1, ""},
      {"no arguments", "-sub", {}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TNesCmdLine cmd(c.args, "", "");
    // Seeded with other text to show that every call sets `rest`, to an empty string when nothing
    // matches.
    std::string rest = "stale";
    EXPECT_EQ(c.index, cmd.FindOption(c.option, rest));
    EXPECT_EQ(c.rest, rest);
  }
}

// Each row lists arguments and configured letters and the expected Changed text. "-missing" before
// "-m4" leaves MapperFilter at -1 because "-missing" is the first match for "-m#" and "ISSING" is
// no number. Configured letters act only when their option is given ("-c" alone gives just Crc),
// add to the letters given, and cannot be removed by them.
TEST(CmdLine, OptionsApplyInTheirFixedOrder) {
  struct Case {
    const char* why;
    std::vector<std::string> args;
    const char* ren_defaults;
    const char* missing_defaults;
    const char* changed;
  };
  const Case cases[] = {
      {"nothing", {}, "", "", ""},
      {"upper case option", {"-REN"}, "", "", "Crc Rename"},
      {"letters in any order", {"-renlu"}, "", "", "Crc Rename RenLower RenUnderscores"},
      {"letters in any order, swapped", {"-RenUL"}, "", "", "Crc Rename RenLower RenUnderscores"},
      {"only the first -ren counts", {"-renu", "-renl"}, "", "", "Crc Rename RenUnderscores"},
      {"all rename letters, repeated and mixed",
       {"-renxcltpsuu"},
       "",
       "",
       "Crc Rename RenCountry RenLower RenTheFirst !RenNoPeriods RenNoSpaces RenUnderscores"},
      {"-renp keeps periods", {"-renp"}, "", "", "Crc Rename !RenNoPeriods"},
      {"first -m counts", {"-m4", "-m7"}, "", "", "MapperFilter=4"},
      {"-missing before -m4 hides the mapper", {"-missing", "-m4"}, "", "", "Crc Missing"},
      {"-m4 before -missing", {"-m4", "-missing"}, "", "", "Crc Missing MapperFilter=4"},
      {"-q then -i", {"-q", "-i"}, "", "", "Crc ExtInfo Quiet"},
      {"-i then -q", {"-i", "-q"}, "", "", "Crc ExtInfo Quiet"},
      {"-q alone clears extended info", {"-rep", "-qo"}, "", "", "Crc Repair Quiet QuietFile"},
      {"-dbase clears -i", {"-i", "-dbase"}, "", "", "Crc DbaseMode"},
      {"-dbase undoes -doall", {"-dbase", "-doall"}, "", "", "Crc DbaseMode"},
      {"-dbase clears -u", {"-u", "-dbase2"}, "", "", "Crc DbaseMode Dbase2Mode"},
      {"-doall", {"-doall"}, "", "", "Crc ExtInfo Resize Repair Missing Sort Rename"},
      {"-doall leaves -ips off",
       {"-DOALL", "-sub"},
       "",
       "",
       "Crc ExtInfo Resize Repair SubDirs Missing Sort Rename"},
      {"-rep", {"-rep"}, "", "", "Crc ExtInfo Repair"},
      {"-repair", {"-repair"}, "", "", "Crc ExtInfo Repair"},
      {"-res", {"-res"}, "", "", "Crc ExtInfo Resize"},
      {"-resize", {"-resize"}, "", "", "Crc ExtInfo Resize"},
      {"-repairs is no option", {"-repairs"}, "", "", ""},
      {"unknown option", {"-unknown", "-x"}, "", "", ""},
      {"-ips", {"-ips"}, "", "", "Crc ExtInfo Ips"},
      {"-o alone", {"-o"}, "", "", "OutputToFile"},
      {"-o with a name", {"-olist.txt"}, "", "", "OutputToFile OutputName=LIST.TXT"},
      {"configured rename letters", {"-ren"}, "US", "", "Crc Rename RenNoSpaces RenUnderscores"},
      {"configured letters add to given ones",
       {"-renl"},
       "US",
       "",
       "Crc Rename RenLower RenNoSpaces RenUnderscores"},
      {"-doall with configured letters",
       {"-doall"},
       "US",
       "C",
       "Crc ExtInfo Resize Repair Missing MissingByCountry Sort Rename RenNoSpaces "
       "RenUnderscores"},
      {"configured letters without their option", {"-c"}, "US", "B", "Crc"},
      {"configured bare list", {"-missing"}, "", "B", "Crc Missing !MissingFull"},
      {"given letters cannot remove configured ones",
       {"-missingcn"},
       "",
       "B",
       "Crc Missing !MissingFull MissingByCountry MissingNew"},
      {"sort letters", {"-sortmb"}, "", "", "Crc Sort SortByMapper SortBadChr"},
      {"filter letters",
       {"-f4bhtvz"},
       "",
       "",
       "FilterFourScreen FilterBattery FilterHorizontal FilterTrainer FilterVertical"},
      {"help forms", {"-?"}, "", "", "Help"},
      {"help, long form",
       {"-HELP", "-log", "-nobackup", "-b"},
       "",
       "",
       "ShowBlocks Help Log NoBackup"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.changed, Changed(TNesCmdLine(c.args, c.ren_defaults, c.missing_defaults)));
  }
}

// Every form the unknown-option check accepts is read by the options: a typo in its table
// would let an argument through that does nothing.
TEST(CmdLine, EverySingleDashFormChangesTheOptions) {
  // Builds the shortest argument that uses the form's tail: the number 4 for kNumber, all allowed
  // letters for kLetters, and the bare stem otherwise. The form must pass the unknown-option check
  // and change at least one field.
  for (const SingleDashForm& form : SingleDashForms()) {
    std::string arg(form.stem);
    if (form.tail == SingleDashForm::Tail::kNumber) {
      arg += "4";
    }
    if (form.tail == SingleDashForm::Tail::kLetters) {
      arg += form.letters;
    }
    SCOPED_TRACE(arg);
    EXPECT_TRUE(IsSingleDashOption(arg));
    EXPECT_NE("", Changed(TNesCmdLine({arg}, "", "")));
  }
}

// The text after "-m" is read as a whole number, and any failure leaves the default -1. For
// example, "-m$1F" gives 31 and "-m2147483648", one past INT_MAX, gives -1. "-m-$10" fails because
// a sign cannot go with a hex prefix.
TEST(CmdLine, MapperNumber) {
  struct Case {
    const char* arg;
    int mapper;
  };
  const Case cases[] = {
      {"-m0", 0},
      {"-m255", 255},
      {"-m$1F", 31},
      {"-mx1f", 31},
      {"-m0X10", 16},
      {"-m-3", -3},
      {"-m+5", 5},
      {"-m", -1},
      {"-m4a", -1},
      {"-m$", -1},
      {"-m-$10", -1},
      {"-m2147483647", INT_MAX},
      {"-m2147483648", -1},
      {"-m-2147483648", INT_MIN},
      {"-m$7FFFFFFF", INT_MAX},
      {"-m$80000000", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    EXPECT_EQ(c.mapper, TNesCmdLine({c.arg}, "", "").MapperFilter);
  }
}

// Blanks are allowed only in front, and any leading zeros are accepted. "4294967296" and
// "$100000000" need more than 32 bits and fail. The seed -7 shows that a failed parse leaves
// `value` alone.
TEST(CmdLine, ParseWholeNumber) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"  12", true, 12},       {"12 ", false, 0},        {"", false, 0},
      {"   ", false, 0},        {"-", false, 0},          {"0x", false, 0},
      {"X", false, 0},          {"0x1f", true, 31},       {"$ff", true, 255},
      {"+-1", false, 0},        {"1.5", false, 0},        {"0000000000042", true, 42},
      {"4294967296", false, 0}, {"$100000000", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int value = -7;
    EXPECT_EQ(c.ok, ParseWholeNumber(c.text, value));
    EXPECT_EQ(c.ok ? c.value : -7, value);  // untouched when the text is no number
  }
}

}  // namespace
}  // namespace kelvap
