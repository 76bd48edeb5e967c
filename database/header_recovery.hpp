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

enum class RecoveryStatus {
  kRecovered,    // exactly one plausible header gives the headered checksum
  kNoMatch,      // none does
  kAmbiguous,    // more than one does: never guessed
  kUnusualSize,  // data that is no whole number of 8 KB units (plus a trainer)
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
