/*
 * Small text rewrites for turning database names into file names: moving the first ", The" to the
 * front, converting blanks and periods, adding a plural "s" and changing ASCII case. Each returns
 * a new string.
 */
#include "naming/name_conversion.hpp"

namespace kelvap {

std::string TheFirst(std::string_view name) {
  std::string text(name);
  std::size_t at = text.find(", The");
  if (at == std::string::npos) {
    return text;
  }
  // Erases the five characters of ", The" while the text after it stays in place, so "Addams
  // Family, The - X" becomes "The Addams Family - X". The match is case-sensitive.
  text.erase(at, 5);
  return "The " + text;
}

std::string ConvertSpaces(std::string_view name, SpaceMode mode) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c != ' ') {
      out += c;
    } else if (mode == SpaceMode::kUnderscore) {
      out += '_';
    }
  }
  return out;
}

std::string ConvertPeriods(std::string_view name) {
  // A period before a digit keeps version numbers apart ("1.1" -> "1_1"); others vanish.
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '.') {
      out += name[i];
    } else if (i + 1 < name.size() && name[i + 1] >= '0' && name[i + 1] <= '9') {
      out += '_';
    }
  }
  return out;
}

std::string Plural(std::string_view word, long long count) {
  std::string out(word);
  // Any count but exactly 1 takes the "s", zero and negatives included.
  if (count != 1) {
    out += 's';
  }
  return out;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return out;
}

std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

}  // namespace kelvap
