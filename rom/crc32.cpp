#include "rom/crc32.hpp"

#include <array>

#include "rom/crc32_kernels.hpp"

#if defined(__x86_64__) || defined(_M_X64)
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#endif
#define KELVAP_CRC_CPUID 1
#endif

namespace kelvap {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320u;

// Table k gives the remainder of a byte followed by k zero bytes; table 0 is the classic
// byte-at-a-time table.
using SliceTables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr SliceTables MakeTables() {
  SliceTables t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t c = i;
    for (int k = 0; k < 8; ++k) {
      c = (c >> 1) ^ (kPolynomial & (0u - (c & 1u)));
    }
    t[0][i] = c;
  }
  for (std::size_t k = 1; k < t.size(); ++k) {
    for (std::size_t i = 0; i < 256; ++i) {
      t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
  }
  return t;
}

constexpr SliceTables kTables = MakeTables();

// Little-endian load from bytes, so the slicing is the same on every byte order.
inline std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

#ifdef KELVAP_CRC_CPUID
struct CpuRegs {
  std::uint32_t a = 0, b = 0, c = 0, d = 0;
};

CpuRegs Cpuid(unsigned leaf, unsigned subleaf) {
  CpuRegs r;
#if defined(_MSC_VER)
  int v[4];
  __cpuidex(v, static_cast<int>(leaf), static_cast<int>(subleaf));
  r = {static_cast<std::uint32_t>(v[0]), static_cast<std::uint32_t>(v[1]),
       static_cast<std::uint32_t>(v[2]), static_cast<std::uint32_t>(v[3])};
#else
  if (static_cast<unsigned>(__get_cpuid_max(0, nullptr)) < leaf) {
    return r;
  }
  __cpuid_count(leaf, subleaf, r.a, r.b, r.c, r.d);
#endif
  return r;
}

// Register state the operating system saves on a task switch (XCR0).
std::uint64_t SavedStateMask() {
#if defined(_MSC_VER)
  return _xgetbv(0);
#else
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
  return (static_cast<std::uint64_t>(hi) << 32) | lo;
#endif
}

bool CpuHasClmul() {
  const CpuRegs r = Cpuid(1, 0);
  const bool pclmulqdq = (r.c >> 1) & 1u;
  const bool sse41 = (r.c >> 19) & 1u;
  return pclmulqdq && sse41;
}

bool CpuHasVclmul() {
  const CpuRegs r1 = Cpuid(1, 0);
  const bool osxsave = (r1.c >> 27) & 1u;
  if (!CpuHasClmul() || !osxsave) {
    return false;
  }
  // SSE, AVX, opmask and both halves of the ZMM registers must be saved by the system.
  if ((SavedStateMask() & 0xE6u) != 0xE6u) {
    return false;
  }
  const CpuRegs r7 = Cpuid(7, 0);
  const bool avx512f = (r7.b >> 16) & 1u;
  const bool avx512bw = (r7.b >> 30) & 1u;
  const bool avx512vl = (r7.b >> 31) & 1u;
  const bool vpclmulqdq = (r7.c >> 10) & 1u;
  return avx512f && avx512bw && avx512vl && vpclmulqdq;
}
#else
bool CpuHasClmul() { return false; }
bool CpuHasVclmul() { return false; }
#endif

using Kernel = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);

struct KernelChoice {
  Kernel fn;
  const char* name;
};

KernelChoice ChooseKernel() {
  if (HaveVclmul()) {
    return {Crc32Vclmul, "vpclmulqdq"};
  }
  if (HaveClmul()) {
    return {Crc32Clmul, "pclmulqdq"};
  }
  return {Crc32Slicing, "slicing"};
}

const KernelChoice& ChosenKernel() {
  static const KernelChoice choice = ChooseKernel();
  return choice;
}

// Polynomials mod P in the reflected form: bit 31 is x^0. The product of two of them.
std::uint32_t MultiplyModP(std::uint32_t a, std::uint32_t b) {
  std::uint32_t product = 0;
  for (int bit = 31; bit >= 0; --bit) {
    if (((a >> bit) & 1u) != 0) {
      product ^= b;
    }
    b = (b >> 1) ^ (kPolynomial & (0u - (b & 1u)));
  }
  return product;
}

// x^(2^k) mod P for k = 0..66: a length of up to 2^64 bytes is 2^67 bits.
using PowerTable = std::array<std::uint32_t, 67>;
constexpr std::uint32_t kXToThe1 = 1u << 30;

const PowerTable& PowersOfX() {
  static const PowerTable table = [] {
    PowerTable t{};
    t[0] = kXToThe1;
    for (std::size_t k = 1; k < t.size(); ++k) {
      t[k] = MultiplyModP(t[k - 1], t[k - 1]);
    }
    return t;
  }();
  return table;
}

// x^(8 * bytes) mod P: the effect on a checksum of `bytes` zero bytes after it.
std::uint32_t ShiftForBytes(std::uint64_t bytes) {
  std::uint32_t p = 1u << 31;  // x^0
  const PowerTable& powers = PowersOfX();
  for (std::size_t k = 3; bytes != 0; ++k, bytes >>= 1) {
    if ((bytes & 1u) != 0) {
      p = MultiplyModP(powers[k], p);
    }
  }
  return p;
}

}  // namespace

std::uint32_t Crc32Combine(std::uint32_t crc_a, std::uint32_t crc_b, std::uint64_t length_b) {
  return MultiplyModP(ShiftForBytes(length_b), crc_a) ^ crc_b;
}

std::uint32_t Crc32WithoutPrefix(std::uint32_t whole_crc, const void* prefix,
                                 std::size_t prefix_length, std::uint64_t rest_length) {
  // crc(A B) = shift(crc(A), |B|) xor crc(B), so crc(B) follows from the other three.
  const std::uint32_t prefix_crc = Crc32Update(kCrcInit, prefix, prefix_length) ^ kCrcInit;
  return whole_crc ^ Crc32Combine(prefix_crc, 0, rest_length);
}

std::uint32_t Crc32Bytewise(std::uint32_t running, const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  for (std::size_t i = 0; i < count; ++i) {
    running = kTables[0][(running ^ p[i]) & 0xFF] ^ (running >> 8);
  }
  return running;
}

std::uint32_t Crc32Slicing(std::uint32_t running, const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (count >= 8) {
    const std::uint32_t lo = Load32(p) ^ running;
    const std::uint32_t hi = Load32(p + 4);
    running = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
              kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    p += 8;
    count -= 8;
  }
  return Crc32Bytewise(running, p, count);
}

bool HaveClmul() {
  static const bool have = detail::ClmulKernelBuilt() && CpuHasClmul();
  return have;
}

bool HaveVclmul() {
  static const bool have = detail::VclmulKernelBuilt() && CpuHasVclmul();
  return have;
}

const char* Crc32KernelName() { return ChosenKernel().name; }

std::uint32_t Crc32Update(std::uint32_t running, const void* data, std::size_t count) {
  return ChosenKernel().fn(running, data, count);
}

std::string Crc32Text(std::uint32_t running) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::uint32_t value = running ^ 0xFFFFFFFFu;
  std::string text(8, '0');
  for (int i = 0; i < 8; ++i) {
    text[static_cast<std::size_t>(i)] = kHex[(value >> (28 - 4 * i)) & 0xF];
  }
  return text;
}

}  // namespace kelvap
