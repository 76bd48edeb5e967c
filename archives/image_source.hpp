#pragma once
// Where an image's bytes come from: a loose file, an entry of a zip, or an entry of a 7z read
// in one stream. The pipeline reads every image through this interface and need not know which.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "archives/archive_problem.hpp"
#include "archives/zip_reader.hpp"

namespace kelvap {

class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // The image's size in bytes, header included.
  virtual std::uint64_t Size() const = 0;
  // Reads up to `count` bytes at `offset` into `buffer`; `got` receives how many, fewer only at
  // the end. A container's problem (damaged data, an entry that differs from its stored CRC) is
  // returned with `got` 0; a read error of the file throws FatalIoError.
  [[nodiscard]] virtual ArchiveProblem Read(std::uint64_t offset, void* buffer, std::size_t count,
                                            std::size_t& got) = 0;
  // The CRC-32 of the whole image, header included, where the container stores it.
  virtual std::optional<std::uint32_t> StoredCrc() const { return std::nullopt; }
};

// Opens a loose image file. Returns 0 or the system's error code of the open.
[[nodiscard]] int OpenLooseImage(const std::string& path, std::unique_ptr<ImageSource>& source);

// An entry of an open zip. The first 16 bytes are inflated alone; a read beyond them
// decompresses the whole entry once and checks it against its stored CRC.
[[nodiscard]] std::unique_ptr<ImageSource> ZipEntrySource(std::shared_ptr<ZipArchive> archive,
                                                          const ZipEntry& entry);

// Bytes already in memory, such as an entry of a 7z read in its archive's one pass.
[[nodiscard]] std::unique_ptr<ImageSource> MemoryImageSource(std::string bytes);

// The CRC-32 of the data after the 16-byte header. With a stored CRC it follows from that, the
// size and the first 16 bytes; otherwise, or with `verify`, every byte is read (and an archive
// entry checked against its stored CRC).
[[nodiscard]] ArchiveProblem DataCrcOf(ImageSource& source, bool verify, std::uint32_t& crc);

}  // namespace kelvap
