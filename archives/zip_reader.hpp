#pragma once
// Reading a zip archive of images: its central directory, the first bytes of an entry, and a
// whole entry checked against its stored CRC.
//
// Nothing a zip states is trusted: every record is parsed through a bounds-checked cursor, each
// entry's data must lie between its local header and the central directory, a stated size must
// be one the compressed size can give and no larger than any NES image, and inflating stops at
// the stated size. An entry that fails a check carries the reason and is never decompressed.
// Zip64 sizes and offsets are read; encrypted entries and methods other than stored and deflate
// are refused.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/archive_problem.hpp"
#include "files/byte_file.hpp"

namespace kelvap {

inline constexpr std::uint16_t kZipStored = 0;
inline constexpr std::uint16_t kZipDeflated = 8;

struct ZipEntry {
  std::string name;  // as stored: text, never a path (see PlainEntryName)
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc = 0;  // stored CRC-32 of the whole entry, header included
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;
  std::uint64_t local_offset = 0;                  // of the local header
  ArchiveProblem problem = ArchiveProblem::kNone;  // why the entry cannot be read
  bool IsDirectory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
};

struct ZipDirectory {
  ArchiveProblem problem = ArchiveProblem::kNone;  // of the archive as a whole
  std::vector<ZipEntry> entries;                   // in the order of the central directory
  std::uint64_t directory_offset = 0;  // where the central directory starts: entry data ends here
  std::uint32_t directory_crc = 0;     // CRC-32 of the central directory's bytes
  std::string comment;                 // the archive comment
};

// Parses a zip from its last bytes. `tail` holds the file's bytes from `tail_offset` to its end
// (`file_size`); `read_at` fetches other ranges when the directory lies before the tail,
// returning false when the file holds fewer bytes. Never throws on bad input: the problem is
// set in the result.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t count, std::string& out)>;
[[nodiscard]] ZipDirectory ParseZipDirectory(std::string_view tail, std::uint64_t tail_offset,
                                             std::uint64_t file_size, const ReadAt& read_at);

// The comment names the CRC-32 of the central directory, as a canonical zip's does.
[[nodiscard]] bool IsTorrentZip(const ZipDirectory& directory);

// The entry name can serve as a file name: not empty, no "/" or "\", no drive letter or other
// ":", no "." or "..", no control character.
[[nodiscard]] bool PlainEntryName(std::string_view name);

// An open zip archive. Read and seek errors on the open file throw FatalIoError.
class ZipArchive {
 public:
  // Opens `path` and reads its central directory. Returns 0 or the system's error code of the
  // open; a damaged archive opens with Directory().problem set.
  [[nodiscard]] int Open(const std::string& path);
  const ZipDirectory& Directory() const { return directory_; }
  // The entry named `name` exactly, or nullptr.
  const ZipEntry* Find(std::string_view name) const;

  // The first `count` bytes of the entry's data (fewer when it is shorter), inflating only as
  // far as they need. The CRC is not checked: the rest is never read.
  [[nodiscard]] ArchiveProblem ReadStart(const ZipEntry& entry, std::size_t count,
                                         std::string& out);
  // The whole entry, checked against its stored size and CRC. `out` is cleared on a problem.
  [[nodiscard]] ArchiveProblem ReadWhole(const ZipEntry& entry, std::string& out);
  // The CRC-32 of the data after the 16-byte header, from the stored CRC, the size and the first
  // 16 bytes alone; the whole entry is read (and checked) when `verify` is set.
  [[nodiscard]] ArchiveProblem DataCrc(const ZipEntry& entry, bool verify, std::uint32_t& crc);

 private:
  // Reads the entry's data as far as `limit` bytes into `out`; `ended` tells whether the data
  // ended there.
  ArchiveProblem Inflate(const ZipEntry& entry, std::size_t limit, std::string& out, bool& ended);
  // The offset of the entry's data after its local header, and in `along` the first bytes of
  // the data that the header's read brought with it.
  ArchiveProblem DataOffset(const ZipEntry& entry, std::uint64_t& offset, std::string& along);

  ByteFile file_;
  ZipDirectory directory_;
};

}  // namespace kelvap
