#include "naming/display_width.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstddef>

namespace kelvap {

namespace {

// The character at the start of `text`: its length in bytes and its width in columns.
struct Character {
  std::size_t bytes = 1;
  int columns = 1;
};

Character First(std::string_view text) {
  if (static_cast<unsigned char>(text.front()) < 0x80) {
    return {};  // ASCII, a control among it too: one byte, one column
  }
  utf8proc_int32_t code = 0;
  const utf8proc_ssize_t length =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                       static_cast<utf8proc_ssize_t>(text.size()), &code);
  if (length <= 0 || code < 0) {
    return {};  // not UTF-8: the byte is shown as one character
  }
  // A control character is shown as one mark, never acted on.
  const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
  return {static_cast<std::size_t>(length), control ? 1 : utf8proc_charwidth(code)};
}

bool AllAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

int DisplayWidth(std::string_view text) {
  if (AllAscii(text)) {
    return static_cast<int>(text.size());  // a byte a column, controls among them too
  }
  int columns = 0;
  while (!text.empty()) {
    const Character c = First(text);
    columns += c.columns;
    text.remove_prefix(c.bytes);
  }
  return columns;
}

std::string_view CutToWidth(std::string_view text, int columns) {
  if (AllAscii(text)) {
    return text.substr(0, static_cast<std::size_t>(std::max(columns, 0)));
  }
  std::size_t end = 0;
  int used = 0;
  while (end < text.size()) {
    const Character c = First(text.substr(end));
    if (used + c.columns > columns) {
      break;
    }
    used += c.columns;
    end += c.bytes;
  }
  return text.substr(0, end);
}

std::string PadToWidth(std::string_view text, int columns) {
  const std::string_view kept = CutToWidth(text, columns);
  std::string out(kept);
  const int used = DisplayWidth(kept);
  if (used < columns) {
    out.append(static_cast<std::size_t>(columns - used), ' ');
  }
  return out;
}

}  // namespace kelvap
