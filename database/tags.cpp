// Tag digits from a record's tag letters, and the region and language texts made from them.

#include "database/tags.hpp"

#include <cstddef>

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

}  // namespace

char TagAt(const std::string& tags, int position) {
  const auto i = static_cast<std::size_t>(position - 1);
  return position >= 1 && i < tags.size() ? tags[i] : '0';
}

void SetTagsFromLetters(TNesHdr& hdr, std::string_view letters) {
  hdr.Tags = "0000000000";
  for (const TextRule& rule : kLetterRules) {
    if (letters.find(rule.text) != std::string_view::npos) {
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
