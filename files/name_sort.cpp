#include "files/name_sort.hpp"

#include <utility>

namespace kelvap {

namespace {

std::string_view WithoutExtension(std::string_view text) {
  std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    return text;
  }
  if (text.find_first_of("\\/:", dot) != std::string_view::npos) {
    return text;
  }
  return text.substr(0, dot);
}

unsigned char Fold(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

int CompareNames(std::string_view a, std::string_view b, Extension extension) {
  if (extension == Extension::kIgnored) {
    a = WithoutExtension(a);
    b = WithoutExtension(b);
  }
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Fold(a[i]);
    const unsigned char y = Fold(b[i]);
    if (x != y) {
      return x < y ? -1 : 1;
    }
  }
  if (a.size() == b.size()) {
    return 0;
  }
  return a.size() < b.size() ? -1 : 1;
}

void SortNames(std::vector<std::string>& list, int lo, int hi, Extension extension,
               Direction direction) {
  const int sign = direction == Direction::kDescending ? -1 : 1;
  // A range reaching past the list is cut to it rather than read out of bounds.
  if (lo < 0) {
    lo = 0;
  }
  if (hi >= static_cast<int>(list.size())) {
    hi = static_cast<int>(list.size()) - 1;
  }
  // The two parts of a pass are disjoint, so sorting the smaller one first by recursion and the
  // larger one in this loop gives the same order as the classic routine, with a stack depth that
  // stays logarithmic however long the list grows.
  while (lo < hi) {
    int i = lo;
    int j = hi;
    const std::string pivot = list[static_cast<std::size_t>((lo + hi) / 2)];
    do {
      while (sign * CompareNames(list[static_cast<std::size_t>(i)], pivot, extension) < 0) {
        ++i;
      }
      while (sign * CompareNames(pivot, list[static_cast<std::size_t>(j)], extension) < 0) {
        --j;
      }
      if (i <= j) {
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      SortNames(list, lo, j, extension, direction);
      lo = i;
    } else {
      SortNames(list, i, hi, extension, direction);
      hi = j;
    }
  }
}

}  // namespace kelvap
