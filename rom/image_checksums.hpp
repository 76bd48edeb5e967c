#pragma once
// Image checksum, PRG-section checksum and odd-size flag of an image file in one forward pass;
// and the bank analysis that finds images holding their banks twice or more.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/byte_file.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

struct ImageSums {
  std::string FileCrc;  // checksum of the data after the header; kept when unreadable
  std::string PrgCrc;   // first PrgCount x 16384 data bytes; kept when PrgCount is 0
  bool OddSize = false;
  // With OddSize, the checksum of all the data, its last bytes too (catalogues list a dump that
  // ends in part of an 8 KB unit whole); else empty.
  std::string WholeCrc;
  std::int64_t FileSize = -1;  // size of the open file, -1 when it cannot be opened
  // The checksum of the whole file, header included, when it was read whole from a file at
  // least a header long; else empty. What a record of the file's content needs.
  std::string ContentCrc;
};

// An image read through one open: its header first, then, when asked, the checksums of its data
// from the same handle. Size and read-only attribute come from the open itself. The data is read
// into a buffer shared by this thread, so one reader at a time is in use per thread.
class ImageReader {
 public:
  // What the first read takes: the header alone, or also the first piece of the data, for the
  // checksums to follow.
  enum class FirstRead { kHeader, kHeaderAndData };
  // Opens `path` and reads the header. Returns 0 or the system's error code. A read error
  // throws FatalIoError. With `mode` kReadListed (a file the listing gave as a regular file)
  // the open looks nothing up: SizeAtOpen is 0, and the attribute is looked up when asked.
  [[nodiscard]] int Open(const std::string& path, FirstRead first,
                         ByteFile::Mode mode = ByteFile::Mode::kRead);
  // The first 16 bytes; for a file shorter than a header (or not open), a blank followed by
  // zeros.
  const HeaderBytes& Header() const { return header_; }
  bool ReadOnlyAttribute() const { return file_.ReadOnlyAttribute(); }
  // The file's size as the open found it; 0 when the file system did not tell.
  std::uint64_t SizeAtOpen() const { return size_; }
  // Checksums of the data as ImageChecksumsWithPrgBytes gives them, then closes the file.
  void Checksums(std::uint64_t prg_bytes, ImageSums& sums);
  void Close() { file_.Close(); }

 private:
  // Reads up to `count` bytes, no further than the size the file had when opened.
  std::size_t ReadPiece(std::uint8_t* to, std::size_t count);

  ByteFile file_;
  HeaderBytes header_{' '};
  std::uint64_t size_ = 0;    // at the open; 0: read to the end
  std::uint64_t total_ = 0;   // bytes read so far
  std::size_t buffered_ = 0;  // data bytes of the first read waiting in the buffer
  bool ended_ = false;        // the file has no more bytes
};

// Updates `sums` from the file. A file that cannot be opened leaves both texts as they were,
// OddSize false. A read error on the open file throws FatalIoError.
void ImageChecksums(const std::string& path, int prg_count, ImageSums& sums);
// The same with the PRG section's length in bytes, for headers whose PRG size is no whole
// count of 16 KB banks below 256.
void ImageChecksumsWithPrgBytes(const std::string& path, std::uint64_t prg_bytes, ImageSums& sums);

// Bytes at the end of `data_length` bytes of data that form no whole 8 KB unit, less 512 of
// them (room for a trainer): the image checksum leaves them out.
[[nodiscard]] std::size_t TrailingBytes(std::uint64_t data_length);
// The same checksums of an image already in memory (an archive's entry), header included.
void ChecksumsOfBytes(std::string_view image, std::uint64_t prg_bytes, ImageSums& sums);

struct BankCounts {
  int prg = 0;
  int chr = 0;
};
// Reduced PRG and CHR counts: each halved while both halves of its banks are equal, so that
// only banks proven copies are ever dropped. Every bank is compared, however many there are;
// with `trainer` the banks are counted after the 512 trainer bytes.
[[nodiscard]] BankCounts AnalyseBanks(const std::string& path, int prg_count, int chr_count,
                                      bool trainer);
// The same of an image in memory (an archive's entry), header included.
[[nodiscard]] BankCounts AnalyseBanksOfBytes(std::string_view image, int prg_count, int chr_count,
                                             bool trainer);

}  // namespace kelvap
