#pragma once
// CRC-32 (reflected polynomial 0xEDB88320, as zlib), computed many bytes at a time. The kernel
// is chosen once at run time: VPCLMULQDQ with AVX-512, PCLMULQDQ, or portable slicing-by-8.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelvap {

inline constexpr std::uint32_t kCrcInit = 0xFFFFFFFFu;

// Running value after `count` more bytes; not finalised (start with kCrcInit).
[[nodiscard]] std::uint32_t Crc32Update(std::uint32_t running, const void* data, std::size_t count);
// Eight lower-case hex digits of (running XOR 0xFFFFFFFF).
[[nodiscard]] std::string Crc32Text(std::uint32_t running);

// The kernels, for tests and benchmarks. Each returns the same running value as the
// byte-at-a-time table routine. A kernel the processor lacks must not be called.
[[nodiscard]] std::uint32_t Crc32Bytewise(std::uint32_t running, const void* data,
                                          std::size_t count);
[[nodiscard]] std::uint32_t Crc32Slicing(std::uint32_t running, const void* data,
                                         std::size_t count);
[[nodiscard]] std::uint32_t Crc32Clmul(std::uint32_t running, const void* data, std::size_t count);
[[nodiscard]] std::uint32_t Crc32Vclmul(std::uint32_t running, const void* data, std::size_t count);
[[nodiscard]] bool HaveClmul();
[[nodiscard]] bool HaveVclmul();
// Name of the kernel Crc32Update uses: "vpclmulqdq", "pclmulqdq" or "slicing".
[[nodiscard]] const char* Crc32KernelName();

// CRC algebra on final checksums (as catalogues and zip files state them), without the bytes.
// The checksum of A followed by B, from the checksums of A and B and the length of B.
[[nodiscard]] std::uint32_t Crc32Combine(std::uint32_t crc_a, std::uint32_t crc_b,
                                         std::uint64_t length_b);
// The checksum of what follows `prefix` in a whole whose checksum is `whole_crc`, given the
// length of that rest: an archived image's data checksum from the checksum of the whole entry.
[[nodiscard]] std::uint32_t Crc32WithoutPrefix(std::uint32_t whole_crc, const void* prefix,
                                               std::size_t prefix_length,
                                               std::uint64_t rest_length);

}  // namespace kelvap
