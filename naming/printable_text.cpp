#include "naming/printable_text.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kelvap {

namespace {

bool IsContinuation(std::uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence of two to four bytes at the start of `text`, else 0.
// Overlong forms, surrogates and values above U+10FFFF are not valid.
std::size_t Utf8Length(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = at(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80;  // bounds of the second byte
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  }
  if (length == 0 || text.size() < length || at(1) < low || at(1) > high) {
    return 0;
  }
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(at(i))) {
      return 0;
    }
  }
  return length;
}

}  // namespace

std::string PrintableText(std::string_view text) { return ReplaceControls(text, '?'); }

std::string ReplaceControls(std::string_view text, char mark) {
  // Most names are plain printable ASCII: nothing to replace.
  if (std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) {
      out.push_back(mark);
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0x80 ? Utf8Length(text.substr(i)) : 0;
    if (length == 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    // U+0080-U+009F: the C1 controls written in UTF-8.
    const bool c1 = byte == 0xC2 && static_cast<std::uint8_t>(text[i + 1]) <= 0x9F;
    if (c1) {
      out.push_back(mark);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string_view CutAtCharacter(std::string_view text, std::size_t max_bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t length = std::max<std::size_t>(Utf8Length(text.substr(end)), 1);
    if (end + length > max_bytes) {
      break;
    }
    end += length;
  }
  return text.substr(0, end);
}

}  // namespace kelvap
