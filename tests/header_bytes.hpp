#pragma once
// iNES headers for the tests: the 16 bytes from their fields, and the header decoded from them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "rom/ines_header.hpp"
#include "tests/test_support.hpp"

namespace kelvap::test {

// MakeHeader's bytes, with bytes 8-15 from `rest` (up to eight).
inline HeaderBytes HeaderOf(int prg, int chr, std::uint8_t flags6, std::uint8_t flags7 = 0,
                            std::string_view rest = {}) {
  std::string bytes = MakeHeader(prg, chr, flags6, flags7);
  bytes.replace(8, std::min<std::size_t>(rest.size(), 8), rest.substr(0, 8));
  HeaderBytes b{};
  std::copy_n(bytes.begin(), b.size(), b.begin());
  return b;
}

// The first 16 bytes of an image (at least that long).
inline HeaderBytes HeaderOf(std::string_view image) {
  HeaderBytes b{};
  std::copy_n(image.begin(), b.size(), b.begin());
  return b;
}

inline TNesHdr Decoded(const HeaderBytes& bytes) {
  TNesHdr h;
  h.DecodeHeader(bytes);
  return h;
}

}  // namespace kelvap::test
