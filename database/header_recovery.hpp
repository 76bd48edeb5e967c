#pragma once
// Working out an image's exact 16-byte header from two checksums: that of the whole headered
// file and that of its data alone. CRC-32 is affine over GF(2), so the headered checksum is a
// fixed linear function of the 128 header bits once the data's checksum and length are known.
// The fixed bytes ("NES" 0x1A, NES 2.0 marker, bank counts from the size) leave too many unknown
// bits for 32 equations, so the search runs over the headers dumps carry: mapper, flags,
// submapper and timing free, RAM sizes and expansion device from short lists of the values in
// use, no VS or other console types. It accepts only a single match, checked by recomputing
// the headered checksum.

#include <cstdint>

#include "rom/ines_header.hpp"

namespace kelvap {

// Checksum of `header` followed by data whose checksum and length are given, without the data.
[[nodiscard]] std::uint32_t HeaderedCrc(const HeaderBytes& header, std::uint32_t data_crc,
                                        std::uint64_t data_size);

// Whether bank counts can state data of this size: whole 8 KB units (plus 512 bytes of a
// trainer) that make at most 3839 PRG banks of 16 KB and 3839 CHR banks of 8 KB. A larger count
// would need the high nibble 0xF, which makes it a NES 2.0 size in exponent form; no dump comes
// near this bound (over 90 MB).
[[nodiscard]] bool DataSizeFitsHeader(std::uint64_t data_size);

enum class RecoveryStatus {
  kRecovered,    // exactly one plausible header gives the headered checksum
  kNoMatch,      // none does
  kAmbiguous,    // more than one does: never guessed
  kUnusualSize,  // data whose size no bank counts state (DataSizeFitsHeader); not searched
};

struct HeaderRecovery {
  RecoveryStatus status = RecoveryStatus::kNoMatch;
  HeaderBytes header{};  // valid when recovered
  int matches = 0;
};

// Checksums are final CRC-32 values (as printed in catalogues), `data_size` the length of the
// data after the header.
[[nodiscard]] HeaderRecovery RecoverHeader(std::uint32_t headered_crc, std::uint32_t data_crc,
                                           std::uint64_t data_size);

}  // namespace kelvap
