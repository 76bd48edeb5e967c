// Tag digits from a record's tag letters, and the region and language texts made from them.

#include "database/tags.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <iterator>
#include <optional>
#include <vector>

#include "naming/name_conversion.hpp"

namespace kelvap {

namespace {

struct TextRule {
  const char* text;  // what is looked for
  int position;      // tag position, counted from 1
  char digit;
};

// Tested in this order; a later rule that holds overwrites its position.
const TextRule kLetterRules[] = {
    {"J", 1, '1'},  {"U", 2, '1'},  {"C", 2, '2'},  {"E", 3, '1'},  {"F", 3, '2'},  {"Ge", 3, '3'},
    {"Sp", 3, '4'}, {"Sw", 3, '5'}, {"I", 3, '6'},  {"Au", 3, '7'}, {"As", 4, '1'}, {"V", 5, '1'},
    {"P", 5, '2'},  {"PD", 5, '3'}, {"T", 6, '1'},  {"Z", 7, '1'},  {"H", 8, '1'},  {"M", 8, '2'},
    {"GH", 8, '3'}, {"B", 9, '1'},  {"X", 10, '1'},
};

struct SuffixRule {
  int position;
  char digit;
  const char* text;
};

// Each replaces the whole suffix when it holds; the last that holds wins.
const SuffixRule kSuffixRules[] = {
    {2, '2', " (Canada)"}, {3, '2', " (France)"}, {3, '3', " (Germany)"},   {3, '4', " (Spain)"},
    {3, '5', " (Sweden)"}, {3, '6', " (Italy)"},  {3, '7', " (Australia)"}, {4, '1', " (Asia)"},
    {5, '1', " (VS)"},     {5, '2', " (PC10)"},   {5, '3', " (PD)"},
};

struct LanguageRule {
  const char* text;
  const char* language;
};

const LanguageRule kLanguageRules[] = {
    {"(BRAZIL", "Portuguese"},     {"(ENGLISH", "English"}, {"(FRENCH", "French"},
    {"(GERMAN", "German"},         {"(ITALIAN", "Italian"}, {"(POLISH", "Polish"},
    {"(PORTUGUESE", "Portuguese"}, {"(RUSSIAN", "Russian"}, {"(SPANISH", "Spanish"},
    {"(SWEDISH", "Swedish"},
};

struct RegionWord {
  const char* word;
  const char* letters;
};

// Regions of catalogue names. Countries without a tag digit of their own count with their
// continent; a region outside every tag category still marks the name as carrying a region.
const RegionWord kRegionWords[] = {
    {"USA", "U"},      {"Japan", "J"},          {"Europe", "E"},     {"World", "JUE"},
    {"Canada", "C"},   {"France", "F"},         {"Germany", "Ge"},   {"Spain", "Sp"},
    {"Sweden", "Sw"},  {"Italy", "I"},          {"Australia", "Au"}, {"Asia", "As"},
    {"China", "As"},   {"Taiwan", "As"},        {"Hong Kong", "As"}, {"Korea", "As"},
    {"India", "As"},   {"United Kingdom", "E"}, {"UK", "E"},         {"Netherlands", "E"},
    {"Denmark", "E"},  {"Scandinavia", "E"},    {"Russia", "E"},     {"Greece", "E"},
    {"Portugal", "E"}, {"Finland", "E"},        {"Norway", "E"},     {"Poland", "E"},
    {"Brazil", ""},    {"Latin America", ""},   {"Argentina", ""},   {"Mexico", ""},
    {"Unknown", ""},
};

struct KindWord {
  const char* word;
  const char* letters;
};

const KindWord kKindWords[] = {
    {"Unl", "X"}, {"Pirate", "Z"},         {"Hack", "H"}, {"Translation", "T"},   {"b", "B"},
    {"PD", "PD"}, {"Public Domain", "PD"}, {"VS", "V"},   {"PlayChoice-10", "P"},
};

// The texts between "(" and ")" and between "[" and "]", in order.
std::vector<std::string_view> ParenthesisedParts(std::string_view name) {
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char close = name[i] == '(' ? ')' : name[i] == '[' ? ']' : '\0';
    if (close == '\0') {
      continue;
    }
    const std::size_t end = name.find(close, i + 1);
    if (end == std::string_view::npos) {
      break;
    }
    parts.push_back(name.substr(i + 1, end - i - 1));
    i = end;
  }
  return parts;
}

// The letters of a part made only of region words separated by commas, or nullopt.
std::optional<std::string> RegionLetters(std::string_view part) {
  std::string letters;
  for (;;) {
    const std::size_t comma = part.find(',');
    std::string_view item = part.substr(0, comma);
    while (!item.empty() && item.front() == ' ') {
      item.remove_prefix(1);
    }
    const auto* found = std::find_if(std::begin(kRegionWords), std::end(kRegionWords),
                                     [item](const RegionWord& r) { return item == r.word; });
    if (found == std::end(kRegionWords)) {
      return std::nullopt;
    }
    letters += found->letters;
    if (comma == std::string_view::npos) {
      return letters;
    }
    part.remove_prefix(comma + 1);
  }
}

std::string_view KindLetters(std::string_view part) {
  if (part.substr(0, 2) == "T-" || part.substr(0, 2) == "T+") {
    return "T";  // translation marks such as [T-En]
  }
  for (const KindWord& kind : kKindWords) {
    if (part == kind.word) {
      return kind.letters;
    }
  }
  return {};
}

}  // namespace

std::string TagLettersFromName(std::string_view name) {
  std::string region;
  bool have_region = false;
  std::string kinds;
  for (const std::string_view part : ParenthesisedParts(name)) {
    if (const std::optional<std::string> letters = RegionLetters(part)) {
      if (!have_region) {
        region = *letters;
        have_region = true;
      }
      continue;
    }
    const std::string_view kind = KindLetters(part);
    if (kinds.find(kind) == std::string::npos) {
      kinds += kind;
    }
  }
  return region + kinds;
}

bool NameCarriesRegion(std::string_view name) {
  for (const std::string_view part : ParenthesisedParts(name)) {
    if (RegionLetters(part)) {
      return true;
    }
  }
  return false;
}

char TagAt(const std::string& tags, int position) {
  const auto i = static_cast<std::size_t>(position - 1);
  return position >= 1 && i < tags.size() ? tags[i] : '0';
}

void SetTagsFromLetters(TNesHdr& hdr, std::string_view letters) {
  hdr.Tags = "0000000000";
  // A rule whose first letter is absent cannot hold: most are passed over without a search.
  std::array<bool, 256> present{};
  for (const char c : letters) {
    present[static_cast<unsigned char>(c)] = true;
  }
  for (const TextRule& rule : kLetterRules) {
    if (present[static_cast<unsigned char>(rule.text[0])] &&
        letters.find(rule.text) != std::string_view::npos) {
      hdr.Tags[static_cast<std::size_t>(rule.position - 1)] = rule.digit;
    }
  }
}

std::string RegionSuffix(const TNesHdr& hdr) {
  std::string text = " (";
  if (TagAt(hdr.Tags, 1) == '1') {
    text += 'J';
  }
  if (TagAt(hdr.Tags, 2) == '1') {
    text += 'U';
  }
  if (TagAt(hdr.Tags, 3) == '1') {
    text += 'E';
  }
  text += ')';
  for (const SuffixRule& rule : kSuffixRules) {
    if (TagAt(hdr.Tags, rule.position) == rule.digit) {
      text = rule.text;
    }
  }
  return text == " ()" ? std::string() : text;
}

std::string TranslationLanguage(std::string_view name) {
  const std::string upper = UpperAscii(name);
  std::string language = "Unknown";
  for (const LanguageRule& rule : kLanguageRules) {
    if (upper.find(rule.text) != std::string::npos) {
      language = rule.language;
    }
  }
  return language;
}

}  // namespace kelvap
