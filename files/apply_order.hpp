#pragma once
// Reordering a list in place by a sorted list of positions: a sort of positions moves small
// numbers, and the elements are then moved once each, with no second list of them.

#include <cstddef>
#include <utility>
#include <vector>

namespace kelvap {

// 0, 1, ... count - 1: the positions to sort.
[[nodiscard]] inline std::vector<std::size_t> Positions(std::size_t count) {
  std::vector<std::size_t> order(count);
  for (std::size_t k = 0; k < count; ++k) {
    order[k] = k;
  }
  return order;
}

// Puts the element at items[order[k]] at items[k] for every k, following each cycle of the
// order with one element held aside. `order` is used up (it ends as 0, 1, ...).
template <typename T>
void ApplyOrder(T* items, std::vector<std::size_t>& order) {
  for (std::size_t start = 0; start < order.size(); ++start) {
    if (order[start] == start) {
      continue;
    }
    T held = std::move(items[start]);
    std::size_t at = start;
    while (order[at] != start) {
      const std::size_t from = order[at];
      items[at] = std::move(items[from]);
      order[at] = at;
      at = from;
    }
    items[at] = std::move(held);
    order[at] = at;
  }
}

}  // namespace kelvap
