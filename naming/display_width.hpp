#pragma once
// How many terminal columns a name takes, so that the columns after it line up for names in
// any script: UTF-8 is decoded, a wide (East Asian) character takes two columns, a combining
// mark none, a control character one (it is shown as one mark), and each byte that is no part
// of valid UTF-8 one (it is shown as one character).

#include <string>
#include <string_view>

namespace kelvap {

[[nodiscard]] int DisplayWidth(std::string_view text);
// The longest start of `text` that takes at most `columns` columns and ends between characters
// (a combining mark stays with the character before it).
[[nodiscard]] std::string_view CutToWidth(std::string_view text, int columns);
// `text` cut to `columns` columns and filled with blanks to exactly that many.
[[nodiscard]] std::string PadToWidth(std::string_view text, int columns);

}  // namespace kelvap
