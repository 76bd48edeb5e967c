#pragma once
// Names from the disk and the database are shown on a terminal, in the output file and in the
// log. A control character in them could move the cursor, rewrite the window title or break a
// line apart, so none reaches those places.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvap {

// `text` with every control character replaced by "?": C0 (0x00-0x1F), DEL (0x7F) and C1, both
// as single bytes 0x80-0x9F outside valid UTF-8 and as U+0080-U+009F in UTF-8 (C2 80 to C2 9F,
// one "?" for the two bytes). Valid UTF-8 otherwise stays intact, as do the other bytes of
// 8-bit text (0xA0-0xFF).
[[nodiscard]] std::string PrintableText(std::string_view text);
// The same with `mark` in place of "?".
[[nodiscard]] std::string ReplaceControls(std::string_view text, char mark);

// The longest start of `text` of at most `max_bytes` bytes that ends between characters: a valid
// UTF-8 sequence is kept whole or not at all; any other byte counts as a character of its own.
[[nodiscard]] std::string_view CutAtCharacter(std::string_view text, std::size_t max_bytes);

}  // namespace kelvap
