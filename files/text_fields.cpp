/*
 * Formats and splits the text fields of delimited lines. Numbers are zero-padded, text is padded
 * or cut to a width, and a line is split into a fixed count of fields.
 */
#include "files/path_list.hpp"

namespace kelvap {

std::string ZeroPad(long long n, int width) {
  std::string text = std::to_string(n);
  if (width > 0 && static_cast<int>(text.size()) < width) {
    // Width only widens, never cuts: 1234 at width 3 stays "1234".
    text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  }
  return text;
}

std::string PadText(std::string text, int width, char mode, bool cut) {
  const int length = static_cast<int>(text.size());
  if (length < width) {
    const auto missing = static_cast<std::size_t>(width - length);
    if (mode == 'C') {
      // 'C' adds only the front half of the room, rounded down: "abc" at width 10 gets 3 spaces in
      // front and none behind. Unknown modes add nothing.
      text.insert(0, missing / 2, ' ');
    } else if (mode == 'L') {
      text.append(missing, ' ');
    } else if (mode == 'R') {
      text.insert(0, missing, ' ');
    }
  }
  if (cut && width >= 0 && static_cast<int>(text.size()) > width) {
    text.resize(static_cast<std::size_t>(width));
  }
  return text;
}

std::vector<std::string> SplitFields(std::string_view line, int n, char sep) {
  std::vector<std::string> fields;
  fields.reserve(static_cast<std::size_t>(n + 1));
  std::size_t pos = 0;
  // Exactly n + 1 fields come back. For "a;b" with n 3, after "b" pos becomes 4, past the size of
  // 3, so the last two fields are empty.
  for (int i = 0; i <= n; ++i) {
    // The line is read as if one separator were appended to it.
    if (pos > line.size()) {
      fields.emplace_back();
      continue;
    }
    std::size_t at = line.find(sep, pos);
    if (at == std::string_view::npos) {
      at = line.size();
    }
    fields.emplace_back(line.substr(pos, at - pos));
    pos = at + 1;
  }
  return fields;
}

}  // namespace kelvap
