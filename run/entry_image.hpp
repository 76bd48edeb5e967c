#pragma once
// An image inside an archive, as the pipeline reads it: its header first, then its checksums,
// from the archive's stored CRC where it can, else from its bytes read whole and checked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "archives/archive_reader.hpp"
#include "rom/image_checksums.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

class EntryImage {
 public:
  // `verify`: every byte is read and checked against the stored CRC, never the stored CRC alone.
  EntryImage(ArchiveReader& archive, std::size_t index, bool verify)
      : archive_(archive), index_(index), verify_(verify), member_(archive.Members()[index]) {}
  [[nodiscard]] const ArchiveMember& Member() const { return member_; }
  // Reads the first 16 bytes; an entry shorter than a header keeps a blank one.
  [[nodiscard]] ArchiveProblem ReadHeader();
  const HeaderBytes& Header() const { return header_; }
  // The checksums of the data. With `quick`, a zip entry whose data ends in whole 8 KB units
  // gets its data checksum from the stored CRC alone, and no PRG checksum: Quick() then tells.
  [[nodiscard]] ArchiveProblem Checksums(std::uint64_t prg_bytes, bool quick, ImageSums& sums);
  [[nodiscard]] bool Quick() const { return quick_; }
  // Lets go of the archive's file before it is moved as a whole.
  void CloseArchive() { archive_.Close(); }

 private:
  ArchiveReader& archive_;
  std::size_t index_;
  bool verify_;
  ArchiveMember member_;
  HeaderBytes header_{' '};
  bool start_read_ = false;  // the header holds the entry's first 16 bytes
  std::string bytes_;        // the whole entry, once read
  bool whole_ = false;
  bool quick_ = false;
};

// The one image of an archive whose other entries are no images, when it has one: a member
// alone, or the only one with the iNES signature.
[[nodiscard]] std::optional<std::size_t> LoneImage(ArchiveReader& archive);

// The checksums of the entry `entry` of the archive `path`, read whole and checked.
[[nodiscard]] ArchiveProblem ArchivedEntrySums(const std::string& path, const std::string& entry,
                                               std::uint64_t prg_bytes, ImageSums& sums);

// The data checksum of the one image inside the archive `path`; empty when it holds no single
// readable image.
[[nodiscard]] std::string ArchivedImageCrc(const std::string& path);

}  // namespace kelvap
