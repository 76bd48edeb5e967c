// The sort directory of an image from its tag digits or from the kind word that replaces them.

#include "database/classify.hpp"

#include <algorithm>

#include "database/tags.hpp"

namespace kelvap {

namespace {

struct DigitRule {
  int position;  // tag position, counted from 1
  char low;      // the digit, or the lowest of a range of digits
  char high;
  std::string Settings::*dir;
  bool regional;
};

// Tested in this order; the last rule that holds decides.
const DigitRule kDigitRules[] = {
    {7, '1', '1', &Settings::DIR_PIRATE, false},
    {8, '2', '2', &Settings::DIR_MAPHACKS, false},
    {8, '3', '3', &Settings::DIR_GAMEHACKS, false},
    {8, '1', '1', &Settings::DIR_HACKED, false},
    {9, '1', '1', &Settings::DIR_BAD, false},
    {3, '1', '9', &Settings::DIR_EUROPE, true},
    {1, '1', '9', &Settings::DIR_JAPAN, true},
    {2, '1', '9', &Settings::DIR_NORTHAMERICA, true},
    {4, '1', '9', &Settings::DIR_ASIA, true},
    {5, '1', '1', &Settings::DIR_VS, false},
    {5, '2', '2', &Settings::DIR_PC10, false},
    {5, '3', '3', &Settings::DIR_PD, false},
    {6, '1', '1', &Settings::DIR_TRANS, false},
};

struct WordRule {
  const char* word;
  std::string Settings::*dir;
};

const WordRule kWordRules[] = {
    {"PIRATE", &Settings::DIR_PIRATE},
    {"MAPHACKS", &Settings::DIR_MAPHACKS},
    {"GAMEHACKS", &Settings::DIR_GAMEHACKS},
    {"HACKED", &Settings::DIR_HACKED},
    {"BAD", &Settings::DIR_BAD},
};

bool IsTagDigits(const std::string& kind) {
  return kind.size() == 10 &&
         std::all_of(kind.begin(), kind.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

SortClass ClassifyForSort(const std::string& kind, const Settings& settings) {
  SortClass result;
  for (const WordRule& rule : kWordRules) {
    if (kind == rule.word) {
      result.Dir = settings.*rule.dir;
      return result;
    }
  }
  if (!IsTagDigits(kind)) {
    return result;
  }
  if (kind == "0000000000") {
    result.Dir = settings.DIR_OTHER;
  }
  for (const DigitRule& rule : kDigitRules) {
    const char digit = TagAt(kind, rule.position);
    if (digit >= rule.low && digit <= rule.high) {
      result.Dir = settings.*rule.dir;
      result.Regional = rule.regional;
    }
  }
  return result;
}

}  // namespace kelvap
