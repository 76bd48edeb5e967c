#include "files/name_sort.hpp"

#include <algorithm>
#include <utility>

#include "files/apply_order.hpp"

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

struct Keyed {
  std::string key;  // folded, and without the extension when that is ignored
  std::string text;
};

// Moves `count` texts from `list` at `first` into keyed entries. Each text is folded (and cut
// at its extension) once, not at every comparison: byte order of the keys is the order
// CompareNames gives.
std::vector<Keyed> TakeKeyed(std::vector<std::string>& list, std::size_t first, std::size_t count,
                             Extension extension) {
  std::vector<Keyed> keyed(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::string& text = list[first + k];
    const std::string_view part =
        extension == Extension::kIgnored ? WithoutExtension(text) : std::string_view(text);
    keyed[k].key.resize(part.size());
    std::transform(part.begin(), part.end(), keyed[k].key.begin(),
                   [](char c) { return static_cast<char>(Fold(c)); });
    keyed[k].text = std::move(text);
  }
  return keyed;
}

// Negative, 0 or positive, as CompareNames gives for the texts of the keys.
int CompareKeys(const std::string& a, const std::string& b) {
  const int c = a.compare(b);  // unsigned bytes, then the shorter first
  return (c > 0) - (c < 0);
}

// Quicksort, middle pivot held as a key, Hoare partition. The two parts of a pass are disjoint,
// so sorting the smaller one first by recursion and the larger one in this loop gives the same
// order as the classic routine, with a stack depth that stays logarithmic however long the
// list grows.
void SortKeyed(std::vector<Keyed>& list, int lo, int hi, int sign) {
  while (lo < hi) {
    int i = lo;
    int j = hi;
    const std::string pivot = list[static_cast<std::size_t>((lo + hi) / 2)].key;
    do {
      while (sign * CompareKeys(list[static_cast<std::size_t>(i)].key, pivot) < 0) {
        ++i;
      }
      while (sign * CompareKeys(pivot, list[static_cast<std::size_t>(j)].key) < 0) {
        --j;
      }
      if (i <= j) {
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - lo < hi - i) {
      SortKeyed(list, lo, j, sign);
      lo = i;
    } else {
      SortKeyed(list, i, hi, sign);
      hi = j;
    }
  }
}

// Sorts `count` texts from `first` by their bytes. Equal texts cannot be told apart, so any
// sort gives the classic routine's result.
void SortTextsInPlace(std::vector<std::string>& list, std::size_t first, std::size_t count,
                      bool descending) {
  std::vector<std::size_t> order = Positions(count);
  const auto text = [&list, first](std::size_t k) -> const std::string& {
    return list[first + k];
  };
  std::sort(order.begin(), order.end(), [&text, descending](std::size_t a, std::size_t b) {
    return descending ? text(b) < text(a) : text(a) < text(b);
  });
  ApplyOrder(list.data() + first, order);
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
  // A range reaching past the list is cut to it rather than read out of bounds.
  lo = std::max(lo, 0);
  hi = std::min(hi, static_cast<int>(list.size()) - 1);
  if (lo >= hi) {
    return;
  }
  const auto first = static_cast<std::size_t>(lo);
  const auto count = static_cast<std::size_t>(hi - lo + 1);
  const bool descending = direction == Direction::kDescending;
  // Keys all distinct have one order only, which any sort finds: the library's is several times
  // faster than the classic routine (the database's index is sorted at every start). Equal keys
  // are placed as the classic routine places them. Texts without capitals whose extensions are
  // compared are their own keys, and are sorted without a keyed copy.
  const auto begin = list.begin() + static_cast<std::ptrdiff_t>(first);
  if (extension == Extension::kCompared &&
      std::none_of(begin, begin + static_cast<std::ptrdiff_t>(count), [](const std::string& t) {
        return std::any_of(t.begin(), t.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
      })) {
    SortTextsInPlace(list, first, count, descending);
    return;
  }
  std::vector<Keyed> keyed = TakeKeyed(list, first, count, extension);
  std::vector<std::size_t> order = Positions(count);
  std::sort(order.begin(), order.end(), [&keyed, descending](std::size_t a, std::size_t b) {
    return descending ? keyed[b].key < keyed[a].key : keyed[a].key < keyed[b].key;
  });
  const bool distinct = std::adjacent_find(order.begin(), order.end(), [&keyed](std::size_t a,
                                                                              std::size_t b) {
                          return keyed[a].key == keyed[b].key;
                        }) == order.end();
  if (!distinct) {
    SortKeyed(keyed, 0, static_cast<int>(keyed.size()) - 1, descending ? -1 : 1);
  }
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    list[first + k] = std::move(keyed[distinct ? order[k] : k].text);
  }
}

void SortInNameOrder(std::vector<std::string>& names, Extension extension) {
  std::vector<Keyed> keyed = TakeKeyed(names, 0, names.size(), extension);
  // Positions are sorted, not the texts: moving two strings at every step costs more.
  std::vector<std::size_t> order = Positions(keyed.size());
  std::sort(order.begin(), order.end(), [&keyed](std::size_t a, std::size_t b) {
    const int c = keyed[a].key.compare(keyed[b].key);
    return c != 0 ? c < 0 : keyed[a].text < keyed[b].text;
  });
  for (std::size_t k = 0; k < keyed.size(); ++k) {
    names[k] = std::move(keyed[order[k]].text);
  }
}

}  // namespace kelvap
