#pragma once
// Pieces shared by the carry-less-multiply CRC kernels; private to the rom folder.

#include <cstddef>
#include <cstdint>

#if (defined(__x86_64__) && defined(__PCLMUL__) && defined(__SSE4_1__)) || defined(_M_X64)
#include <immintrin.h>
#endif

namespace kelvap::detail {

// Whether the kernel was compiled with its instruction set (false on other processors or when
// the build gave no flags for it); a kernel not compiled falls back to slicing.
[[nodiscard]] bool ClmulKernelBuilt();
[[nodiscard]] bool VclmulKernelBuilt();

#if (defined(__x86_64__) && defined(__PCLMUL__) && defined(__SSE4_1__)) || defined(_M_X64)
// Folds `acc` (the running remainder of everything before `data`, 128 bits wide) over the
// whole 16-byte blocks of `data`, reduces it to the 32-bit running value and finishes the
// last count % 16 bytes by table.
[[nodiscard]] std::uint32_t ClmulFoldTail(__m128i acc, const std::uint8_t* data, std::size_t count);
#endif

}  // namespace kelvap::detail
