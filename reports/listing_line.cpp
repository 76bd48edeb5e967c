// The fixed-column listing line of one image.

#include "reports/listing_line.hpp"

#include <cstddef>
#include <cstdint>

#include "database/tags.hpp"
#include "files/path_list.hpp"
#include "naming/display_width.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

namespace {

// The marks in the order of Status.
constexpr const char* kPrefixes[] = {"", "  ", "? ", "* ", "x ", "n ", "d ", "b ", "o ", "h "};

const char* Prefix(Status status) { return kPrefixes[static_cast<std::size_t>(status)]; }

std::string RightAligned(long long n, int width) {
  return PadText(std::to_string(n), width, 'R', false);
}

// Breaks a name wider than `width` columns after its rightmost blank or underscore within the
// first `width` columns; the separator itself is dropped. Returns the continuation, or empty.
std::string BreakName(std::string& name, int width) {
  if (width < 1 || DisplayWidth(name) <= width) {
    return {};
  }
  const std::size_t fits = CutToWidth(name, width).size();
  const std::size_t at = fits == 0 ? std::string::npos : name.find_last_of(" _", fits - 1);
  if (at == std::string::npos || at == 0) {
    return {};  // nothing to break at: the column cuts the name
  }
  std::string continuation = name.substr(at + 1);
  name.resize(at);
  return continuation;
}

// A size in whole units, a partial unit counted whole (NES 2.0 sizes in exponent form).
long long Units(std::uint64_t bytes, std::uint64_t unit) {
  return static_cast<long long>((bytes + unit - 1) / unit);
}

// A size in six columns: at most four digits and a unit ("kB", "MB", ... "PB"), the smallest unit
// that holds it, a partial unit counted whole; "huge" beyond.
std::string SizeColumn(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB"};
  std::uint64_t unit = 1024;
  for (const char* name : kUnits) {
    const long long n = Units(bytes, unit);
    if (n <= 9999) {
      return RightAligned(n, 4) + name;
    }
    unit *= 1024;
  }
  return "  huge";
}

// A section's size as banks of `bank` bytes named `unit` ("x16kB"): two columns for the count,
// three where a header of 100-999 banks needs them; beyond, its size in the banks' width.
std::string BankColumn(std::uint64_t bytes, std::uint64_t bank, const std::string& unit) {
  const long long banks = Units(bytes, bank);
  if (banks <= 999) {
    return RightAligned(banks, 2) + unit;
  }
  return PadText(SizeColumn(bytes), static_cast<int>(2 + unit.size()), 'R', false);
}

std::string Sizes(const TNesHdr& hdr, bool show_blocks) {
  const std::uint64_t prg = hdr.PrgRomBytes();
  const std::uint64_t chr = hdr.ChrRomBytes();
  std::string text = " " + (show_blocks ? BankColumn(prg, kPrgBankSize, "x16kB") : SizeColumn(prg));
  if (chr == 0) {
    return text + "  -----";
  }
  return text + " " + (show_blocks ? BankColumn(chr, kChrBankSize, "x8kB") : SizeColumn(chr));
}

struct ColumnRule {
  int position;
  char digit;
  const char* column;
};

// Each replaces the whole column when it holds; the last that holds wins.
const ColumnRule kColumnRules[] = {
    {2, '2', " Can "}, {3, '2', " Fra "}, {3, '3', " Ger "}, {3, '4', " Spa "}, {3, '5', " Swe "},
    {3, '6', " Ita "}, {3, '7', " Aus "}, {4, '1', " Asi "}, {5, '1', " VS  "}, {5, '2', " P10 "},
    {5, '3', " PD  "}, {6, '1', " TR  "}, {8, '3', " GH  "},
};

}  // namespace

std::string RegionColumn(const std::string& tags) {
  std::string column = "     ";
  if (tags.substr(0, 5).find_first_not_of('0') == std::string::npos) {
    column = " ??? ";
  }
  if (TagAt(tags, Tag::kJapan) == '1') {
    column[1] = 'J';
  }
  if (TagAt(tags, Tag::kNorthAmerica) == '1') {
    column[2] = 'U';
  }
  if (TagAt(tags, Tag::kEurope) == '1') {
    column[3] = 'E';
  }
  if (TagAt(tags, Tag::kUnlicensed) == '1') {
    column[4] = '@';
  }
  for (const ColumnRule& rule : kColumnRules) {
    if (TagAt(tags, rule.position) == rule.digit) {
      column = rule.column;
    }
  }
  return column;
}

ListingText FormatListingLine(const std::string& name, const TNesHdr& hdr, Columns columns,
                              const std::string& extra, Status status, int name_width,
                              SizeUnit sizes) {
  // A four-digit mapper (NES 2.0) takes the name column's last character, so every later
  // column keeps its place and the mapper's last digit stays where the others' are.
  const int mapper = hdr.MapperNumber();
  const int width = mapper > 999 ? name_width - 1 : name_width;
  std::string shown = name;
  ListingText text;
  const std::string continuation = BreakName(shown, width);
  std::string& line = text.line;
  line = Prefix(status);
  line += PadToWidth(shown, width);
  line += " " + RightAligned(mapper, 3) + " ";
  line += hdr.Mirroring == 1 ? 'V' : 'H';
  line += hdr.Battery != 0 ? 'B' : '.';
  line += hdr.Trainer != 0 ? 'T' : '.';
  line += hdr.FourScreen != 0 ? '4' : '.';
  line += Sizes(hdr, sizes == SizeUnit::kBanks);
  if (columns == Columns::kHeaderAndRegion) {
    line += RegionColumn(hdr.Tags) + extra;
  }
  if (!continuation.empty()) {
    text.continuation = "     " + continuation;
  }
  return text;
}

}  // namespace kelvap
