#pragma once
// Image checksum, PRG-section checksum and odd-size flag of an image file in one forward pass;
// and the bank analysis that finds images holding their banks twice or more.

#include <cstdint>
#include <string>

namespace kelvap {

struct ImageSums {
  std::string FileCrc;  // checksum of the data after the header; kept when unreadable
  std::string PrgCrc;   // first PrgCount x 16384 data bytes; kept when PrgCount is 0
  bool OddSize = false;
  std::int64_t FileSize = -1;  // size of the open file, -1 when it cannot be opened
};

// Updates `sums` from the file. A file that cannot be opened leaves both texts as they were,
// OddSize false. A read error on the open file throws FatalIoError.
void ImageChecksums(const std::string& path, int prg_count, ImageSums& sums);
// The same with the PRG section's length in bytes, for headers whose PRG size is no whole
// count of 16 KB banks below 256.
void ImageChecksumsWithPrgBytes(const std::string& path, std::uint64_t prg_bytes, ImageSums& sums);

struct BankCounts {
  int prg = 0;
  int chr = 0;
};
// Reduced PRG and CHR counts (each clamped to 128, then halved while both halves are equal).
[[nodiscard]] BankCounts AnalyseBanks(const std::string& path, int prg_count, int chr_count);

}  // namespace kelvap
