// The option table of a run: each option, in a fixed order, takes the first argument that
// matches it, and its effect is applied in that order.

#include "settings/cmdline.hpp"

#include <cstdint>
#include <limits>
#include <string_view>

#include "naming/name_conversion.hpp"

namespace kelvap {

namespace {

// Letter parameters count by containment: anywhere in the text, any order, repeats allowed.
[[nodiscard]] bool HasLetter(const std::string& letters, char letter) {
  // Matching is case-sensitive against the capitals the callers ask for: the text from FindOption
  // is already in capitals, and the letter table of the forms is written in capitals.
  return letters.find(letter) != std::string::npos;
}

// Gives 0 to 15 for a hex digit in either case and -1 for anything else. ParseDigits turns down a
// value at or above its base, so "a" counts as no digit in base 10.
[[nodiscard]] int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  return -1;
}

// Digits of base 10 or 16 up to the end of `digits`; false on an empty text, another
// character, or a magnitude beyond `limit`.
[[nodiscard]] bool ParseDigits(std::string_view digits, int base, std::int64_t limit,
                               std::int64_t& magnitude) {
  // An empty text has no digits at all, so "$", "0x", "-" and "" all fail here.
  if (digits.empty()) {
    return false;
  }
  magnitude = 0;
  for (char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0 || digit >= base) {
      return false;
    }
    magnitude = magnitude * base + digit;
    // Checking after each digit keeps `magnitude` at most `limit` (at most 2^31) before the next
    // multiply, so the int64 never overflows. For example, "2147483648" fails on its last digit
    // under kMax but passes under kMax + 1. `magnitude` may keep a partial value after a failure.
    if (magnitude > limit) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Accepts leading spaces but no trailing ones. Hex is written "$1F", "x1F" or "0x1F" (all 31) and
// takes no sign. Decimal may carry one sign. On failure `value` is left untouched.
bool ParseWholeNumber(const std::string& text, int& value) {
  constexpr std::int64_t kMax = std::numeric_limits<int>::max();
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == ' ') {
    rest.remove_prefix(1);
  }
  std::int64_t magnitude = 0;
  const std::string upper = UpperAscii(rest.substr(0, 2));
  // `rest.empty()` is tested first, so `upper.front()` is never read on an empty `upper`. "0X"
  // starts with '0', so it falls through to the next branch.
  if (!rest.empty() && (rest.front() == '$' || upper.front() == 'X')) {
    if (!ParseDigits(rest.substr(1), 16, kMax, magnitude)) {
      return false;
    }
  } else if (upper == "0X") {
    if (!ParseDigits(rest.substr(2), 16, kMax, magnitude)) {
      return false;
    }
  } else {
    const bool negative = !rest.empty() && rest.front() == '-';
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
      rest.remove_prefix(1);
    }
    // A minus allows one more than INT_MAX, so "-2147483648" gives magnitude 2147483648, and
    // negating it yields INT_MIN, which fits the cast below.
    if (!ParseDigits(rest, 10, negative ? kMax + 1 : kMax, magnitude)) {
      return false;
    }
    if (negative) {
      magnitude = -magnitude;
    }
  }
  value = static_cast<int>(magnitude);
  return true;
}

namespace {

using Tail = SingleDashForm::Tail;

// An entry with an empty description shares the help line of the entry before it, whose fifth
// field names the spellings together. The tail says what may follow the stem: nothing, letters
// from the given set, a whole number, or any name.
constexpr SingleDashForm kForms[] = {
    {"-c", Tail::kNone, "", "identify images by checksum in the database"},
    {"-i", Tail::kNone, "", "show the database's line under images whose header or name is wrong"},
    {"-b", Tail::kNone, "", "show PRG and CHR sizes as numbers of banks"},
    {"-o", Tail::kName, "", "copy the output to a file (default output.txt)"},
    {"-ren", Tail::kLetters, "USCLTP", "rename known images to their database names"},
    {"-rep", Tail::kNone, "", "rewrite wrong headers from the database", "-rep, -repair"},
    {"-repair", Tail::kNone, ""},
    {"-res", Tail::kNone, "", "shrink images that hold repeated or unused banks", "-res, -resize"},
    {"-resize", Tail::kNone, ""},
    {"-ips", Tail::kNone, "", "apply the IPS patch named after the image's checksum"},
    {"-sort", Tail::kLetters, "MB", "sort images into region and kind directories"},
    {"-m", Tail::kNumber, "", "list only images of mapper #"},
    {"-f", Tail::kLetters, "HVBT4", "list only images with these header flags"},
    {"-u", Tail::kNone, "", "list only unknown images"},
    {"-sub", Tail::kNone, "", "walk the subdirectories too (six levels)"},
    {"-missing", Tail::kLetters, "CBN", "write the list of missing images"},
    {"-nobackup", Tail::kNone, "", "make no backups of changed images"},
    {"-log", Tail::kNone, "", "log failures to kelvap.log"},
    {"-q", Tail::kLetters, "O", "show only a progress line (o: nothing in the output file)"},
    {"-doall", Tail::kNone, "", "-c -i -ren -repair -resize -sort -missing together"},
    {"-dbase", Tail::kNone, "", "print one database line per image", "-dbase, -dbase2"},
    {"-dbase2", Tail::kNone, ""},
    {"-h", Tail::kNone, "", "the help screen, every letter explained", "-h, -?, -help"},
    {"-?", Tail::kNone, ""},
    {"-help", Tail::kNone, ""},
};

// `upper_arg` must already be in capitals. Matching is by prefix, so "-REPAIR" is checked against
// "-rep" (rest "AIR", no tail allowed, so it fails) and only matches at "-repair". With letters,
// an empty rest matches, so "-ren" alone counts.
[[nodiscard]] bool Matches(const SingleDashForm& form, const std::string& upper_arg) {
  const std::string stem = UpperAscii(form.stem);
  if (upper_arg.compare(0, stem.size(), stem) != 0) {
    return false;
  }
  const std::string rest = upper_arg.substr(stem.size());
  int number = 0;
  switch (form.tail) {
    case Tail::kNone:
      return rest.empty();
    case Tail::kLetters:
      return rest.find_first_not_of(form.letters) == std::string::npos;
    case Tail::kNumber:
      return ParseWholeNumber(rest, number);
    case Tail::kName:
      return true;
  }
  // Reached only for a tail value outside the four cases.
  return false;
}

}  // namespace

std::span<const SingleDashForm> SingleDashForms() { return kForms; }

// The help form of each tail: "-ren" shows as "-ren[uscltp]", "-m" as "-m#" and "-o" as
// "-o[file]".
std::string ShownForm(const SingleDashForm& form) {
  std::string shown(form.stem);
  switch (form.tail) {
    case Tail::kNone:
      break;
    case Tail::kLetters:
      shown += "[" + LowerAscii(form.letters) + "]";
      break;
    case Tail::kNumber:
      shown += "#";
      break;
    case Tail::kName:
      shown += "[file]";
      break;
  }
  return shown;
}

bool IsSingleDashOption(std::string_view arg) {
  const std::string upper = UpperAscii(arg);
  for (const SingleDashForm& form : kForms) {
    if (Matches(form, upper)) {
      return true;
    }
  }
  return false;
}

// Returns the 1-based index of the first matching argument, or -1. A trailing '#' or '*' (both
// treated alike) lets an argument longer than the stem match on its first characters, and its
// remainder goes to `rest`. For example, "-m#" against "-m12" gives rest "12". `rest` stays in
// capitals like the comparison.
int TNesCmdLine::FindOption(const std::string& option, std::string& rest) const {
  rest.clear();
  std::string stem = UpperAscii(option);
  const bool marker = !stem.empty() && (stem.back() == '#' || stem.back() == '*');
  if (marker) {
    stem.pop_back();
  }
  for (std::size_t i = 0; i < args_.size(); ++i) {
    std::string arg = UpperAscii(args_[i]);
    std::string candidate;
    if (marker && arg.size() > stem.size()) {
      candidate = arg.substr(stem.size());
      arg.resize(stem.size());
    }
    if (arg == stem) {
      rest = candidate;
      return static_cast<int>(i) + 1;
    }
  }
  return -1;
}

void TNesCmdLine::ApplyRenameLetters(const std::string& letters) {
  // The flags are only ever turned on, except that 'P' turns RenNoPeriods off, so a letter from
  // the defaults cannot be undone by an argument.
  RenUnderscores = RenUnderscores || HasLetter(letters, 'U');
  RenNoSpaces = RenNoSpaces || HasLetter(letters, 'S');
  RenCountry = RenCountry || HasLetter(letters, 'C');
  RenLower = RenLower || HasLetter(letters, 'L');
  RenTheFirst = RenTheFirst || HasLetter(letters, 'T');
  RenNoPeriods = RenNoPeriods && !HasLetter(letters, 'P');
}

void TNesCmdLine::ApplyMissingLetters(const std::string& letters) {
  MissingByCountry = MissingByCountry || HasLetter(letters, 'C');
  MissingFull = MissingFull && !HasLetter(letters, 'B');
  MissingNew = MissingNew || HasLetter(letters, 'N');
}

// The order matters: ReadOutputModes comes last, so -q and -dbase override the ExtInfo, Sort and
// change flags set before them.
TNesCmdLine::TNesCmdLine(const std::vector<std::string>& args, const std::string& ren_defaults,
                         const std::string& missing_defaults)
    : args_(args) {
  ReadListingOptions();
  ReadChangeOptions(ren_defaults, missing_defaults);
  ReadOutputModes();
}

// What is listed and how: help, subdirectories, checksums, filters, banks.
void TNesCmdLine::ReadListingOptions() {
  std::string rest;
  auto found = [&](const char* option) { return FindOption(option, rest) > 0; };
  if (found("-h") || found("-?") || found("-help")) {
    Help = true;
  }
  if (found("-sub")) {
    SubDirs = true;
  }
  if (found("-c")) {
    Crc = true;
  }
  // ParseWholeNumber leaves MapperFilter untouched on failure, hence the explicit -1. For example,
  // "-m4" gives 4, "-m$1F" gives 31, and "-m" alone gives -1.
  if (found("-m#") && !ParseWholeNumber(rest, MapperFilter)) {
    MapperFilter = -1;
  }
  if (found("-b")) {
    ShowBlocks = true;
  }
  // The filters are assigned, not or-ed, so "-f" with no letters clears all five.
  if (found("-f*")) {
    FilterHorizontal = HasLetter(rest, 'H');
    FilterVertical = HasLetter(rest, 'V');
    FilterBattery = HasLetter(rest, 'B');
    FilterTrainer = HasLetter(rest, 'T');
    FilterFourScreen = HasLetter(rest, '4');
  }
}

// What is changed or written: names, output file, log, repairs, resizes, patches, the missing
// list, the sort; "-doall" for most of them.
void TNesCmdLine::ReadChangeOptions(const std::string& ren_defaults,
                                    const std::string& missing_defaults) {
  std::string rest;
  auto found = [&](const char* option) { return FindOption(option, rest) > 0; };
  if (found("-ren*")) {
    Rename = Crc = true;
    // The arguments' letters and the defaults are combined by containment, so the order in which
    // they are joined does not matter.
    ApplyRenameLetters(rest + ren_defaults);
  }
  if (found("-o*")) {
    OutputToFile = true;
    // "-o" alone keeps whatever OutputName already holds.
    if (!rest.empty()) {
      OutputName = rest;
    }
  }
  if (found("-log")) {
    Log = true;
  }
  if (found("-rep") || found("-repair")) {
    Repair = ExtInfo = Crc = true;
  }
  if (found("-res") || found("-resize")) {
    Resize = ExtInfo = Crc = true;
  }
  if (found("-ips")) {
    Ips = ExtInfo = Crc = true;
  }
  if (found("-u")) {
    UnknownOnly = Crc = true;
  }
  if (found("-nobackup")) {
    NoBackup = true;
  }
  if (found("-missing*")) {
    Missing = Crc = true;
    ApplyMissingLetters(rest + missing_defaults);
  }
  if (found("-sort*")) {
    Sort = Crc = true;
    SortByMapper = HasLetter(rest, 'M');
    SortBadChr = HasLetter(rest, 'B');
  }
  // Sets most change flags and applies only the default letters. Ips, Log, UnknownOnly and the
  // -sort letters are left as they were.
  if (found("-doall")) {
    Crc = Rename = Repair = Resize = ExtInfo = Missing = Sort = true;
    ApplyRenameLetters(ren_defaults);
    ApplyMissingLetters(missing_defaults);
  }
}

// How the listing is shown: quiet, extended information, database lines.
void TNesCmdLine::ReadOutputModes() {
  std::string rest;
  auto found = [&](const char* option) { return FindOption(option, rest) > 0; };
  if (found("-q*")) {
    Quiet = true;
    // Clears the ExtInfo that -repair, -resize or -ips set above, but "-i" just below turns it on
    // again, so "-q -i" keeps extended information.
    ExtInfo = false;
    QuietFile = HasLetter(rest, 'O');
  }
  if (found("-i")) {
    ExtInfo = Crc = true;
  }
  // Evaluated before the `||` so that it always runs; otherwise a "-dbase" found first would skip
  // it. "-dbase" takes no tail, so it never matches "-dbase2".
  const bool dbase2 = found("-dbase2");
  if (found("-dbase") || dbase2) {
    DbaseMode = Crc = true;
    // Database mode drops the changes and listings chosen earlier, so "-dbase -ren" only prints
    // lines. Crc stays set.
    ExtInfo = Sort = UnknownOnly = Rename = Repair = Resize = Missing = false;
    Dbase2Mode = dbase2;
  }
}

}  // namespace kelvap
