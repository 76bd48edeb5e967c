#include "rom/image_checksums.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <functional>
#include <vector>

#include "files/byte_file.hpp"
#include "files/fatal_io_error.hpp"
#include "rom/crc32.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

namespace {

// Data is read in whole 8 KiB units, so that only the file's last piece can end in a partial
// unit and every piece before it can be checksummed as soon as it arrives.
constexpr std::size_t kChunk = 128 * 1024;
static_assert(kChunk % kChrBankSize == 0 && kChunk >= kPrgBankSize);

// One buffer per thread, reused for every file. The first read takes the header too; it lands
// just before the 64-byte boundary where the data starts.
struct ReadBuffer {
  alignas(64) std::array<std::uint8_t, 64 + kChunk> bytes;
  std::uint8_t* header() { return bytes.data() + 64 - kHeaderSize; }
  std::uint8_t* data() { return bytes.data() + 64; }
};

ReadBuffer& Buffer() {
  thread_local ReadBuffer buffer;
  return buffer;
}

// Running CRC of the data, with a snapshot when exactly `prg_end` bytes have gone in.
struct DataCrc {
  std::uint64_t prg_end = 0;  // 0: no PRG section
  std::uint64_t fed = 0;
  std::uint32_t running = kCrcInit;
  bool prg_taken = false;
  std::uint32_t prg_running = kCrcInit;

  void Feed(const std::uint8_t* p, std::size_t n) {
    if (!prg_taken && prg_end > 0 && fed + n >= prg_end) {
      const auto head = static_cast<std::size_t>(prg_end - fed);
      running = Crc32Update(running, p, head);
      prg_running = running;
      prg_taken = true;
      p += head;
      n -= head;
      fed += head;
    }
    running = Crc32Update(running, p, n);
    fed += n;
  }
};

// Halves `count` while the first and second halves of the bank checksums agree.
int Halve(const std::vector<std::uint32_t>& sums, int count) {
  while (count > 1 && count % 2 == 0) {
    const int half = count / 2;
    if (!std::equal(sums.begin(), sums.begin() + half, sums.begin() + half)) {
      break;
    }
    count = half;
  }
  return count;
}

}  // namespace

std::size_t TrailingBytes(std::uint64_t length) {
  std::size_t r = static_cast<std::size_t>(length % kChrBankSize);
  if (r >= 512) {
    r -= 512;
  }
  return r;
}

void ImageChecksums(const std::string& path, int prg_count, ImageSums& sums) {
  ImageChecksumsWithPrgBytes(
      path, static_cast<std::uint64_t>(std::max(prg_count, 0)) * kPrgBankSize, sums);
}

void ImageChecksumsWithPrgBytes(const std::string& path, std::uint64_t prg_bytes, ImageSums& sums) {
  ImageReader reader;
  if (reader.Open(path, ImageReader::FirstRead::kHeaderAndData) != 0) {
    sums.OddSize = false;
    sums.FileSize = -1;
    return;
  }
  reader.Checksums(prg_bytes, sums);
}

void ChecksumsOfBytes(std::string_view image, std::uint64_t prg_bytes, ImageSums& sums) {
  const std::size_t length = image.size() > kHeaderSize ? image.size() - kHeaderSize : 0;
  const auto* data =
      reinterpret_cast<const std::uint8_t*>(image.data()) + (length > 0 ? kHeaderSize : 0);
  const std::size_t trailing = TrailingBytes(length);
  DataCrc crc;
  crc.prg_end = prg_bytes;
  crc.Feed(data, length - trailing);
  sums.ContentCrc.clear();
  sums.OddSize = trailing > 0;
  sums.WholeCrc.clear();
  if (sums.OddSize) {
    sums.WholeCrc = Crc32Text(Crc32Update(crc.running, data + length - trailing, trailing));
  }
  sums.FileSize = static_cast<std::int64_t>(image.size());
  sums.FileCrc = Crc32Text(crc.running);
  // As a file read in pieces gives it: a PRG section the data holds whole, or the whole data's
  // checksum when it ends inside the section's last two banks.
  if (crc.prg_taken) {
    sums.PrgCrc = Crc32Text(crc.prg_running);
  } else if (prg_bytes > 0 && length + 2 * kPrgBankSize > prg_bytes) {
    sums.PrgCrc = sums.FileCrc;
  }
}

std::size_t ImageReader::ReadPiece(std::uint8_t* to, std::size_t count) {
  if (size_ > 0) {
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - total_));
  }
  const std::size_t n = count > 0 ? file_.Read(to, count) : 0;
  total_ += n;
  // A short read is the end; so is the size the open saw, which saves one read per file.
  ended_ = n < count || (size_ > 0 && total_ >= size_);
  return n;
}

int ImageReader::Open(const std::string& path, FirstRead first, ByteFile::Mode mode) {
  const bool with_data = first == FirstRead::kHeaderAndData;
  header_ = HeaderBytes{' '};
  total_ = 0;
  buffered_ = 0;
  ended_ = false;
  if (const int code = file_.Open(path, mode); code != 0) {
    return code;
  }
  size_ = file_.SizeAtOpen();
  ReadBuffer& buffer = Buffer();
  std::size_t n = 0;
  try {
    n = ReadPiece(buffer.header(), kHeaderSize + (with_data ? kChunk : 0));
  } catch (const FatalIoError& error) {
    // A directory or FIFO put in the place of a listed file is refused as the open refuses one.
    if (error.code() != EISDIR && error.code() != EINVAL) {
      throw;
    }
    file_ = ByteFile();
    return error.code();
  }
  // A file shorter than a header is no image, whatever its first bytes: it keeps the blank.
  if (n >= kHeaderSize) {
    std::copy_n(buffer.header(), kHeaderSize, header_.begin());
    buffered_ = n - kHeaderSize;
  }
  return 0;
}

void ImageReader::Checksums(std::uint64_t prg_bytes, ImageSums& sums) {
  sums.OddSize = false;
  if (!file_.IsOpen()) {
    sums.FileSize = -1;
    return;
  }
  sums.ContentCrc.clear();
  ReadBuffer& buffer = Buffer();
  DataCrc crc;
  crc.prg_end = prg_bytes;
  std::uint32_t all_data = kCrcInit;  // every data byte, trailing ones too
  std::size_t length = buffered_;
  if (total_ == kHeaderSize && !ended_) {
    length = ReadPiece(buffer.data(), kChunk);  // the header was read alone
  }
  for (;;) {
    if (ended_) {
      // Earlier pieces were whole units, so this piece's remainder is the file's.
      const std::size_t trailing = TrailingBytes(length);
      sums.OddSize = trailing > 0;
      crc.Feed(buffer.data(), length - trailing);
      sums.WholeCrc.clear();
      all_data = Crc32Update(crc.running, buffer.data() + length - trailing, trailing);
      if (sums.OddSize) {
        sums.WholeCrc = Crc32Text(all_data);
      }
      break;
    }
    crc.Feed(buffer.data(), length);
    length = ReadPiece(buffer.data(), kChunk);
  }
  file_.Close();

  const std::uint64_t total = total_;
  sums.FileSize = static_cast<std::int64_t>(total);
  sums.FileCrc = Crc32Text(crc.running);
  // Read in 16 KiB steps, the PRG section is taken at the step that completes its last bank,
  // even when that step finds the file ended, provided the step before it still read data:
  // a file ending inside the section gets its whole-file checksum, a shorter one none.
  const std::uint64_t data_length = total > kHeaderSize ? total - kHeaderSize : 0;
  if (total >= kHeaderSize) {
    const std::uint32_t header = Crc32Update(kCrcInit, header_.data(), header_.size());
    sums.ContentCrc = Crc32Text(
        Crc32Combine(header ^ kCrcInit, all_data ^ kCrcInit, data_length) ^ kCrcInit);
  }
  if (crc.prg_taken) {
    sums.PrgCrc = Crc32Text(crc.prg_running);
  } else if (prg_bytes > 0 && data_length + 2 * kPrgBankSize > prg_bytes) {
    sums.PrgCrc = sums.FileCrc;
  }
}

namespace {

// Checksums of `count` banks of `size` bytes each from the file's position on. A bank the file
// holds only in part is checksummed over what is there; a missing one gives the checksum of
// nothing, so missing banks compare equal.
std::vector<std::uint32_t> BankSums(ByteFile& file, int count, std::size_t size) {
  std::uint8_t* bytes = Buffer().data();
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(count));
  for (std::uint32_t& sum : sums) {
    sum = Crc32Update(kCrcInit, bytes, file.Read(bytes, size));
  }
  return sums;
}

// The same of `count` banks from `offset` of an image in memory; a bank past its end is cut
// short as a read of the file would be.
std::vector<std::uint32_t> BankSumsOfBytes(std::string_view image, std::uint64_t offset, int count,
                                           std::size_t size) {
  std::vector<std::uint32_t> sums(static_cast<std::size_t>(count));
  for (std::uint32_t& sum : sums) {
    const std::string_view bank =
        offset < image.size() ? image.substr(static_cast<std::size_t>(offset), size)
                              : std::string_view();
    sum = Crc32Update(kCrcInit, bank.data(), bank.size());
    offset += size;
  }
  return sums;
}

// The bank counts an image's data can be cut to, from the checksums of its banks that
// `sums_at(offset, count, size)` gives. Banks are counted after the trainer, where the data
// really lies.
BankCounts AnalyseBanksAt(
    int prg_count, int chr_count, bool trainer,
    const std::function<std::vector<std::uint32_t>(std::uint64_t, int, std::size_t)>& sums_at) {
  const int prg = std::max(prg_count, 0);
  const int chr = std::max(chr_count, 0);
  const std::uint64_t prg_start = kHeaderSize + (trainer ? kTrainerSize : 0);
  std::vector<std::uint32_t> prg_sums;
  std::vector<std::uint32_t> chr_sums;
  if (prg > 1) {
    prg_sums = sums_at(prg_start, prg, kPrgBankSize);
  }
  if (chr > 1) {
    chr_sums = sums_at(prg_start + kPrgBankSize * static_cast<std::uint64_t>(prg), chr,
                       kChrBankSize);
  }
  return {Halve(prg_sums, prg), Halve(chr_sums, chr)};
}

}  // namespace

BankCounts AnalyseBanks(const std::string& path, int prg_count, int chr_count, bool trainer) {
  ByteFile file;
  if (file.Open(path, ByteFile::Mode::kRead) != 0) {
    return {std::max(prg_count, 0), std::max(chr_count, 0)};
  }
  const BankCounts counts = AnalyseBanksAt(
      prg_count, chr_count, trainer, [&file](std::uint64_t offset, int count, std::size_t size) {
        file.Seek(offset);
        return BankSums(file, count, size);
      });
  file.Close();
  return counts;
}

BankCounts AnalyseBanksOfBytes(std::string_view image, int prg_count, int chr_count,
                               bool trainer) {
  return AnalyseBanksAt(prg_count, chr_count, trainer,
                        [image](std::uint64_t offset, int count, std::size_t size) {
                          return BankSumsOfBytes(image, offset, count, size);
                        });
}

}  // namespace kelvap
