// Line operations of the configuration file, also used by the missing list.

#include "naming/name_conversion.hpp"
#include "settings/config.hpp"

namespace kelvap {

// Compares after upper-casing, so "true", "True" and "TRUE" all give true; any other text gives
// false.
bool IsTrue(std::string_view value) { return UpperAscii(value) == "TRUE"; }

std::string StripComments(std::string line) {
  for (;;) {
    const std::size_t open = line.find('{');
    const std::size_t close = line.find('}');
    // Each pass removes the span from the first '{' to the first '}'; a '}' before the first '{',
    // or a missing brace, ends the loop, so "a}b{c" comes back unchanged.
    if (open == std::string::npos || close == std::string::npos || close < open) {
      return line;
    }
    line.erase(open, close - open + 1);
  }
}

std::string TrimQuotes(std::string_view text, bool unquote) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  // Bytes up to 32 (space and control characters) count as blank at either end.
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) {
    ++begin;
  }
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) {
    --end;
  }
  std::string out(text.substr(begin, end - begin));
  // Needs two characters and a leading quote: '"a' loses its quote, 'a"' keeps its own, and a lone
  // '"' stays.
  if (unquote && out.size() >= 2 && out.front() == '"') {
    out.erase(0, 1);
    if (!out.empty() && out.back() == '"') {
      out.pop_back();
    }
  }
  return out;
}

}  // namespace kelvap
