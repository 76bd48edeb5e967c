// CRC-32 by folding 128-bit blocks with carry-less multiplication (PCLMULQDQ), then a Barrett
// reduction to 32 bits. Compiled with -mpclmul -msse4.1; elsewhere a stub that is never chosen.

#include "rom/crc32.hpp"
#include "rom/crc32_kernels.hpp"

namespace kelvap {

#if (defined(__x86_64__) && defined(__PCLMUL__) && defined(__SSE4_1__)) || defined(_M_X64)

namespace {

// Folding constants for the reflected polynomial: each 64-bit half of a block moved forward by
// D bits is multiplied by x^(D+32) (low half) or x^(D-32) (high half) mod P, bit-reflected.
inline __m128i Fold512Constants() { return _mm_set_epi64x(0x1c6e41596, 0x154442bd4); }
inline __m128i Fold128Constants() { return _mm_set_epi64x(0x0ccaa009e, 0x1751997d0); }
constexpr long long kX64 = 0x163cd6124;            // x^64 mod P
constexpr long long kBarrettMu = 0x1f7011641;      // floor(x^64 / P), reflected
constexpr long long kPolyReflected = 0x1db710641;  // P, reflected

// acc moved forward by the constant's distance, XORed with the next block.
inline __m128i Fold(__m128i acc, __m128i k, __m128i next) {
  const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
  const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

inline __m128i Load(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// 128-bit remainder to the 32-bit running value.
std::uint32_t Reduce128(__m128i acc) {
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
  // 128 -> 96 bits: the low half moves forward by 64 bits onto the high half.
  __m128i t = _mm_clmulepi64_si128(acc, Fold128Constants(), 0x10);
  acc = _mm_xor_si128(_mm_srli_si128(acc, 8), t);
  // 96 -> 64 bits.
  t = _mm_srli_si128(acc, 4);
  acc = _mm_clmulepi64_si128(_mm_and_si128(acc, mask32), _mm_set_epi64x(0, kX64), 0x00);
  acc = _mm_xor_si128(acc, t);
  // Barrett reduction: 64 -> 32 bits.
  const __m128i barrett = _mm_set_epi64x(kBarrettMu, kPolyReflected);
  t = _mm_clmulepi64_si128(_mm_and_si128(acc, mask32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
  acc = _mm_xor_si128(acc, t);
  return static_cast<std::uint32_t>(_mm_extract_epi32(acc, 1));
}

}  // namespace

namespace detail {

bool ClmulKernelBuilt() { return true; }

std::uint32_t ClmulFoldTail(__m128i acc, const std::uint8_t* data, std::size_t count) {
  const __m128i k = Fold128Constants();
  while (count >= 16) {
    acc = Fold(acc, k, Load(data));
    data += 16;
    count -= 16;
  }
  return Crc32Slicing(Reduce128(acc), data, count);
}

}  // namespace detail

std::uint32_t Crc32Clmul(std::uint32_t running, const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (count < 64) {
    return Crc32Slicing(running, p, count);
  }
  // Four independent accumulators, 64 bytes a round, keep the multiplier busy.
  __m128i a0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(running)));
  __m128i a1 = Load(p + 16);
  __m128i a2 = Load(p + 32);
  __m128i a3 = Load(p + 48);
  p += 64;
  count -= 64;
  const __m128i k4 = Fold512Constants();
  while (count >= 64) {
    a0 = Fold(a0, k4, Load(p));
    a1 = Fold(a1, k4, Load(p + 16));
    a2 = Fold(a2, k4, Load(p + 32));
    a3 = Fold(a3, k4, Load(p + 48));
    p += 64;
    count -= 64;
  }
  const __m128i k1 = Fold128Constants();
  a1 = Fold(a0, k1, a1);
  a2 = Fold(a1, k1, a2);
  a3 = Fold(a2, k1, a3);
  return detail::ClmulFoldTail(a3, p, count);
}

#else

namespace detail {
bool ClmulKernelBuilt() { return false; }
}  // namespace detail

std::uint32_t Crc32Clmul(std::uint32_t running, const void* data, std::size_t count) {
  return Crc32Slicing(running, data, count);
}

#endif

}  // namespace kelvap
