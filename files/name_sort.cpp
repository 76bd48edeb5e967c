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

int CompareNames(std::string_view a, std::string_view b, bool ignore_ext) {
  if (ignore_ext) {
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

void SortNames(std::vector<std::string>& list, int lo, int hi, bool ignore_ext, int direction) {
  // Recursion goes into the smaller side first is not needed: the middle pivot keeps sorted and
  // reverse-sorted lists shallow, and the order of work stays that of the classic routine.
  if (lo >= hi) {
    return;
  }
  int i = lo;
  int j = hi;
  const std::string pivot = list[static_cast<std::size_t>((lo + hi) / 2)];
  const int sign = direction == 2 ? -1 : 1;
  do {
    while (sign * CompareNames(list[static_cast<std::size_t>(i)], pivot, ignore_ext) < 0) {
      ++i;
    }
    while (sign * CompareNames(pivot, list[static_cast<std::size_t>(j)], ignore_ext) < 0) {
      --j;
    }
    if (i <= j) {
      std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) {
    SortNames(list, lo, j, ignore_ext, direction);
  }
  if (i < hi) {
    SortNames(list, i, hi, ignore_ext, direction);
  }
}

}  // namespace kelvap
