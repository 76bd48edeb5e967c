/*
 * Tests each CRC-32 kernel the processor can run against the byte-at-a-time routine: known check
 * values and hex text, random lengths and misaligned starts, chained updates, the combine and
 * prefix-removal algebra, and the dispatcher's kernel name. Kernels() filters by HaveClmul and
 * HaveVclmul, so no kernel the processor lacks is ever called. Fixed seeds make every random case
 * repeatable.
 */
#include "rom/crc32.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace kelvap {
namespace {

using test::CrcText;

// One entry in the kernel list; entries with available false are dropped by Kernels().
struct NamedKernel {
  const char* name;
  std::uint32_t (*fn)(std::uint32_t, const void*, std::size_t);
  bool available;
};

// Every kernel this processor can run; the bytewise routine is the reference.
std::vector<NamedKernel> Kernels() {
  // The "dispatch" entry goes through Crc32Update, so whichever kernel ChooseKernel picked is
  // checked too.
  std::vector<NamedKernel> all = {
      {"slicing", Crc32Slicing, true},
      {"pclmulqdq", Crc32Clmul, HaveClmul()},
      {"vpclmulqdq", Crc32Vclmul, HaveVclmul()},
      {"dispatch", Crc32Update, true},
  };
  std::vector<NamedKernel> usable;
  for (const NamedKernel& k : all) {
    if (k.available) {
      usable.push_back(k);
    }
  }
  return usable;
}

std::vector<std::uint8_t> RandomBytes(std::size_t n, std::mt19937& rng) {
  std::vector<std::uint8_t> v(n);
  for (auto& b : v) {
    b = static_cast<std::uint8_t>(rng());
  }
  return v;
}

TEST(Crc32, KnownValuesAndText) {
  struct Case {
    const char* why;
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {"nothing", "", "00000000"},
      {"check string", "123456789", "cbf43926"},
      {"one byte", "a", "e8b7be43"},
      {"leading zero digit kept", std::string("\x00\x00\x00\x00", 4), "2144df1c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case is run through the dispatcher, the bytewise reference and the test helper, so all
    // three must agree on the same text.
    EXPECT_EQ(c.text, Crc32Text(Crc32Update(kCrcInit, c.bytes.data(), c.bytes.size())));
    EXPECT_EQ(c.text, Crc32Text(Crc32Bytewise(kCrcInit, c.bytes.data(), c.bytes.size())));
    EXPECT_EQ(c.text, CrcText(c.bytes));
  }
  // Crc32Text XORs with 0xFFFFFFFF first, so 0 prints as "ffffffff" and 0xFFFFFFF0 as "0000000f",
  // with its leading zeros kept.
  EXPECT_EQ("ffffffff", Crc32Text(0));
  EXPECT_EQ("0000000f", Crc32Text(0xFFFFFFF0u));
}

TEST(Crc32, KernelsMatchBytewiseOnRandomLengthsAndOffsets) {
  std::mt19937 rng(20240601);
  // The extra 4096 bytes leave room for an offset of up to 63 past the longest length, 1 << 20.
  const std::vector<std::uint8_t> pool = RandomBytes((1 << 20) + 4096, rng);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 600; ++n) {
    lengths.push_back(n);  // every length around the 16-, 64- and 256-byte block edges
  }
  for (int i = 0; i < 300; ++i) {
    lengths.push_back(rng() % 9000);
  }
  for (std::size_t n : {16384u, 65535u, 65536u, 65537u, 1000003u, 1u << 20}) {
    lengths.push_back(n);
  }
  for (const NamedKernel& k : Kernels()) {
    SCOPED_TRACE(k.name);
    for (std::size_t n : lengths) {
      // Offsets of 0 to 63 make the 16- and 64-byte vector loads start unaligned.
      const std::size_t offset = rng() % 64;
      // Lengths not divisible by 3 start from a random running value, so a kernel must fold in any
      // incoming state, not only kCrcInit.
      const std::uint32_t start = (n % 3 == 0) ? kCrcInit : static_cast<std::uint32_t>(rng());
      const std::uint8_t* p = pool.data() + offset;
      const std::uint32_t want = Crc32Bytewise(start, p, n);
      const std::uint32_t got = k.fn(start, p, n);
      if (want != got) {
        ADD_FAILURE() << "length " << n << " offset " << offset;
        // Stops at the first mismatch for this kernel, so one fault does not bury the log in
        // repeats.
        break;
      }
    }
  }
}

TEST(Crc32, ChainedUpdatesEqualOnePass) {
  std::mt19937 rng(7);
  const std::vector<std::uint8_t> data = RandomBytes(70000, rng);
  const std::uint32_t whole = Crc32Bytewise(kCrcInit, data.data(), data.size());
  for (const NamedKernel& k : Kernels()) {
    SCOPED_TRACE(k.name);
    for (int trial = 0; trial < 200; ++trial) {
      // Two or three pieces with random split points, some of them tiny.
      std::size_t a = rng() % data.size();
      std::size_t b = rng() % data.size();
      if (trial % 4 == 0) {
        b = a + rng() % 20;
      }
      if (a > b) {
        std::swap(a, b);
      }
      b = std::min(b, data.size());
      std::uint32_t crc = k.fn(kCrcInit, data.data(), a);
      crc = k.fn(crc, data.data() + a, b - a);
      crc = k.fn(crc, data.data() + b, data.size() - b);
      if (crc != whole) {
        ADD_FAILURE() << "split at " << a << " and " << b;
        break;
      }
    }
  }
}

// The algebra against direct computation, at lengths that exercise every power of the shift
// (empty pieces, one byte, odd sizes, a whole image's worth).
TEST(Crc32, CombineAndPrefixRemovalMatchDirectComputation) {
  std::mt19937 rng(99);
  const std::vector<std::uint8_t> data = RandomBytes((1 << 20) + 600, rng);
  const auto final_crc = [&](std::size_t from, std::size_t count) {
    // XOR with kCrcInit turns the running value into a final checksum, the form Crc32Combine and
    // Crc32WithoutPrefix work on.
    return Crc32Update(kCrcInit, data.data() + from, count) ^ kCrcInit;
  };
  std::vector<std::size_t> rests = {0, 1, 7, 16, 255, 8192, 24576 + 512, 1 << 20};
  for (int i = 0; i < 40; ++i) {
    rests.push_back(rng() % (1 << 20));
  }
  for (const std::size_t prefix : {0u, 1u, 16u, 300u}) {
    for (const std::size_t rest : rests) {
      SCOPED_TRACE("prefix " + std::to_string(prefix) + ", rest " + std::to_string(rest));
      const std::uint32_t whole = final_crc(0, prefix + rest);
      const std::uint32_t tail = final_crc(prefix, rest);
      EXPECT_EQ(whole, Crc32Combine(final_crc(0, prefix), tail, rest));
      EXPECT_EQ(tail, Crc32WithoutPrefix(whole, data.data(), prefix, rest));
    }
  }
}

TEST(Crc32, DispatchNamesAnAvailableKernel) {
  const std::string name = Crc32KernelName();
  // Checked in the same order of preference as ChooseKernel: vpclmulqdq, then pclmulqdq, then
  // slicing.
  if (HaveVclmul()) {
    EXPECT_EQ("vpclmulqdq", name);
  } else if (HaveClmul()) {
    EXPECT_EQ("pclmulqdq", name);
  } else {
    EXPECT_EQ("slicing", name);
  }
}

}  // namespace
}  // namespace kelvap
