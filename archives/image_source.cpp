/*
 * Serves an image's bytes from a loose file, a zip entry or memory behind ImageSource, and
 * computes the CRC-32 of the data after the 16-byte header. A zip entry is inflated in two steps.
 * Reads that stay within the header take only its first 16 bytes from the archive. The first read
 * that reaches past them inflates the whole entry once and serves every later read from memory.
 * DataCrcOf uses a stored CRC to avoid reading past the header; otherwise it streams the source in
 * 64 KiB pieces until a read returns nothing.
 */
#include "archives/image_source.hpp"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "files/byte_file.hpp"
#include "rom/crc32.hpp"

namespace kelvap {

namespace {

constexpr std::size_t kHeader = 16;

// Copies what `bytes` holds of [offset, offset + count).
std::size_t CopyRange(const std::string& bytes, std::uint64_t offset, void* buffer,
                      std::size_t count) {
  // An offset at or past the end yields 0, which readers take as the end. For example, with 16
  // bytes held, offset 10 and count 65536, it copies 6.
  if (offset >= bytes.size()) {
    return 0;
  }
  const std::size_t n = std::min<std::size_t>(count, bytes.size() - static_cast<std::size_t>(offset));
  std::memcpy(buffer, bytes.data() + offset, n);
  return n;
}

class LooseImage final : public ImageSource {
 public:
  int Open(const std::string& path) {
    const int code = file_.Open(path, ByteFile::Mode::kRead);
    if (code == 0) {
      // The size is taken once at open and is not refreshed.
      size_ = file_.Size();
    }
    return code;
  }
  std::uint64_t Size() const override { return size_; }
  ArchiveProblem Read(std::uint64_t offset, void* buffer, std::size_t count,
                      std::size_t& got) override {
    got = file_.ReadAt(offset, buffer, count);
    return ArchiveProblem::kNone;
  }

 private:
  ByteFile file_;
  std::uint64_t size_ = 0;
};

class ZipEntryImage final : public ImageSource {
 public:
  ZipEntryImage(std::shared_ptr<ZipArchive> archive, ZipEntry entry)
      : archive_(std::move(archive)), entry_(std::move(entry)) {}
  // The size comes from the archive's entry record, before any inflation.
  std::uint64_t Size() const override { return entry_.size; }
  std::optional<std::uint32_t> StoredCrc() const override { return entry_.crc; }
  ArchiveProblem Read(std::uint64_t offset, void* buffer, std::size_t count,
                      std::size_t& got) override {
    got = 0;
    // Identification reads the header alone: only that much is inflated.
    const bool header_only = offset + count <= kHeader;
    // On a fresh object, Read(0, 16) calls ReadStart and a repeat is served from bytes_. Read(0,
    // 65536) calls ReadWhole and sets whole_, after which every read is served from memory. A
    // failed fetch leaves whole_ unchanged, so the next read tries again.
    if (!whole_ && (!header_only || bytes_.empty())) {
      const ArchiveProblem p = header_only ? archive_->ReadStart(entry_, kHeader, bytes_)
                                           : archive_->ReadWhole(entry_, bytes_);
      if (p != ArchiveProblem::kNone) {
        return p;
      }
      whole_ = !header_only;
    }
    got = CopyRange(bytes_, offset, buffer, count);
    return ArchiveProblem::kNone;
  }

 private:
  std::shared_ptr<ZipArchive> archive_;
  ZipEntry entry_;
  std::string bytes_;   // the first 16 bytes, or once read, the whole checked entry
  bool whole_ = false;
};

class MemoryImage final : public ImageSource {
 public:
  explicit MemoryImage(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t Size() const override { return bytes_.size(); }
  ArchiveProblem Read(std::uint64_t offset, void* buffer, std::size_t count,
                      std::size_t& got) override {
    got = CopyRange(bytes_, offset, buffer, count);
    return ArchiveProblem::kNone;
  }

 private:
  std::string bytes_;
};

}  // namespace

int OpenLooseImage(const std::string& path, std::unique_ptr<ImageSource>& source) {
  auto image = std::make_unique<LooseImage>();
  const int code = image->Open(path);
  if (code == 0) {
    source = std::move(image);
  }
  return code;
}

std::unique_ptr<ImageSource> ZipEntrySource(std::shared_ptr<ZipArchive> archive,
                                            const ZipEntry& entry) {
  return std::make_unique<ZipEntryImage>(std::move(archive), entry);
}

std::unique_ptr<ImageSource> MemoryImageSource(std::string bytes) {
  return std::make_unique<MemoryImage>(std::move(bytes));
}

ArchiveProblem DataCrcOf(ImageSource& source, bool verify, std::uint32_t& crc) {
  const std::uint64_t size = source.Size();
  std::vector<char> head(kHeader);
  std::size_t got = 0;
  const std::optional<std::uint32_t> stored = source.StoredCrc();
  // Only the first got bytes are read, so a zip entry is inflated no further than its header, and
  // its stored CRC is not checked against the data on this path. For an image shorter than 16
  // bytes, got is its size and size - got is 0.
  if (stored && !verify) {
    if (const ArchiveProblem p = source.Read(0, head.data(), head.size(), got);
        p != ArchiveProblem::kNone) {
      return p;
    }
    crc = Crc32WithoutPrefix(*stored, head.data(), got, size - got);
    return ArchiveProblem::kNone;
  }
  std::vector<char> piece(65536);
  std::uint32_t running = kCrcInit;
  // A read past the end returns got 0, which ends the loop; for a zip entry, the first read here
  // inflates and checks the whole entry.
  for (std::uint64_t offset = 0;; offset += got) {
    if (const ArchiveProblem p = source.Read(offset, piece.data(), piece.size(), got);
        p != ArchiveProblem::kNone) {
      return p;
    }
    if (got == 0) {
      break;
    }
    // The header is left out of the data's checksum.
    const std::size_t skip = offset >= kHeader ? 0 : std::min<std::size_t>(got, kHeader - offset);
    running = Crc32Update(running, piece.data() + skip, got - skip);
  }
  // The same constant both seeds and finishes the running value.
  crc = running ^ kCrcInit;
  return ArchiveProblem::kNone;
}

}  // namespace kelvap
