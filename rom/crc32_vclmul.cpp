// CRC-32 by folding with VPCLMULQDQ on 512-bit registers: each register holds four 128-bit
// lanes, four registers take 256 bytes a round. The lanes are then folded into one 128-bit
// remainder that the PCLMULQDQ kernel finishes. Compiled with AVX-512 flags; elsewhere a stub
// that is never chosen.

#include "rom/crc32.hpp"
#include "rom/crc32_kernels.hpp"

namespace kelvap {

#if defined(__x86_64__) && defined(__PCLMUL__) && defined(__SSE4_1__) && defined(__AVX512F__) && \
    defined(__AVX512VL__) && defined(__AVX512BW__) && defined(__VPCLMULQDQ__)

namespace {

// Per 128-bit lane: x^(D+32) mod P for the low half, x^(D-32) for the high half, reflected.
inline __m512i Fold2048Constants() {
  return _mm512_set_epi64(0x1322d1430, 0x11542778a, 0x1322d1430, 0x11542778a, 0x1322d1430,
                          0x11542778a, 0x1322d1430, 0x11542778a);
}
inline __m512i Fold512Constants() {
  return _mm512_set_epi64(0x1c6e41596, 0x154442bd4, 0x1c6e41596, 0x154442bd4, 0x1c6e41596,
                          0x154442bd4, 0x1c6e41596, 0x154442bd4);
}
// Lanes 0, 1, 2 move forward by 384, 256 and 128 bits onto lane 3, which stays.
inline __m512i LaneFoldConstants() {
  return _mm512_set_epi64(0, 0, 0x0ccaa009e, 0x1751997d0, 0x15a546366, 0x0f1da05aa, 0x174359406,
                          0x03db1ecdc);
}

inline __m512i Fold(__m512i acc, __m512i k, __m512i next) {
  const __m512i lo = _mm512_clmulepi64_epi128(acc, k, 0x00);
  const __m512i hi = _mm512_clmulepi64_epi128(acc, k, 0x11);
  return _mm512_ternarylogic_epi64(lo, hi, next, 0x96);  // lo ^ hi ^ next
}

inline __m512i Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }

// One 128-bit lane. The masked form: the plain one trips a false uninitialised warning.
template <int kLane>
inline __m128i Lane(__m512i v) {
  return _mm512_maskz_extracti32x4_epi32(0xF, v, kLane);
}

}  // namespace

namespace detail {
bool VclmulKernelBuilt() { return true; }
}  // namespace detail

std::uint32_t Crc32Vclmul(std::uint32_t running, const void* data, std::size_t count) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (count < 256) {
    return Crc32Clmul(running, p, count);
  }
  // The running value enters as the first four bytes' remainder.
  const __m512i start = _mm512_maskz_mov_epi32(1, _mm512_set1_epi32(static_cast<int>(running)));
  __m512i a0 = _mm512_xor_si512(Load(p), start);
  __m512i a1 = Load(p + 64);
  __m512i a2 = Load(p + 128);
  __m512i a3 = Load(p + 192);
  p += 256;
  count -= 256;
  const __m512i k4 = Fold2048Constants();
  while (count >= 256) {
    a0 = Fold(a0, k4, Load(p));
    a1 = Fold(a1, k4, Load(p + 64));
    a2 = Fold(a2, k4, Load(p + 128));
    a3 = Fold(a3, k4, Load(p + 192));
    p += 256;
    count -= 256;
  }
  const __m512i k1 = Fold512Constants();
  a1 = Fold(a0, k1, a1);
  a2 = Fold(a1, k1, a2);
  a3 = Fold(a2, k1, a3);
  while (count >= 64) {
    a3 = Fold(a3, k1, Load(p));
    p += 64;
    count -= 64;
  }
  // Four lanes into one: fold lanes 0-2 onto lane 3.
  const __m512i k = LaneFoldConstants();
  const __m512i moved = _mm512_xor_si512(_mm512_clmulepi64_epi128(a3, k, 0x00),
                                         _mm512_clmulepi64_epi128(a3, k, 0x11));
  __m128i acc = _mm_ternarylogic_epi64(Lane<0>(moved), Lane<1>(moved), Lane<2>(moved), 0x96);
  acc = _mm_xor_si128(acc, Lane<3>(a3));
  return detail::ClmulFoldTail(acc, p, count);
}

#else

namespace detail {
bool VclmulKernelBuilt() { return false; }
}  // namespace detail

std::uint32_t Crc32Vclmul(std::uint32_t running, const void* data, std::size_t count) {
  return Crc32Clmul(running, data, count);
}

#endif

}  // namespace kelvap
