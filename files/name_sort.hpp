#pragma once
// The one sort of text lists: file names of a directory, the PRG-checksum index, the missing list.

#include <string>
#include <string_view>
#include <vector>

namespace kelvap {

// Whether the extension (the text from the last "." on, when no separator or ":" follows it)
// takes part in the comparison.
enum class Extension { kCompared, kIgnored };
enum class Direction { kAscending, kDescending };

// Negative, 0 or positive. Compares bytes with A-Z folded to a-z.
[[nodiscard]] int CompareNames(std::string_view a, std::string_view b, Extension extension);

// Sorts positions lo..hi (0-based, inclusive) of `list` in place: quicksort, middle pivot held
// as a text, Hoare partition.
void SortNames(std::vector<std::string>& list, int lo, int hi, Extension extension,
               Direction direction = Direction::kAscending);

// Sorts names listed from a directory into the order of CompareNames; names it takes as equal
// (they differ in letter case, or in their extensions when those are ignored) come in byte
// order. The result never depends on the order in which the file system listed the names, so
// every platform, and a preview over the overlay, visit them in the same order.
void SortInNameOrder(std::vector<std::string>& names, Extension extension);

}  // namespace kelvap
