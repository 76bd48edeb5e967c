#pragma once
// The one sort of text lists: file names of a directory, the PRG-checksum index, the missing list.

#include <string>
#include <string_view>
#include <vector>

namespace kelvap {

// Negative, 0 or positive. Compares bytes with A-Z folded to a-z; with `ignore_ext` the text
// from the last "." on (when no separator or ":" follows it) is left out first.
[[nodiscard]] int CompareNames(std::string_view a, std::string_view b, bool ignore_ext);

// Sorts positions lo..hi (0-based, inclusive) of `list` in place: quicksort, middle pivot held
// as a text, Hoare partition. direction 1 ascending, 2 descending.
void SortNames(std::vector<std::string>& list, int lo, int hi, bool ignore_ext, int direction = 1);

}  // namespace kelvap
