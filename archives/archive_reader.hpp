#pragma once
// The archives a run reads images from, as the run sees them: which file names are archives,
// the entries of one, and each entry's first bytes, whole bytes and data checksum. A build
// without zlib and libarchive links a version that finds no archive (archives/stub/).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/archive_problem.hpp"
#include "rom/image_rewrite.hpp"

namespace kelvap {

// Whether a file of this name is read as an archive (".zip", ".7z" in any letter case).
[[nodiscard]] bool IsArchiveName(std::string_view name);

struct ArchiveMember {
  std::string name;                                // as stored: text, never a path
  std::uint64_t size = 0;                          // as stated
  ArchiveProblem problem = ArchiveProblem::kNone;  // why it cannot be read
};

// Which entries, by their stored names, a run takes.
using WantMember = std::function<bool(std::string_view name)>;

class ArchiveReader {
 public:
  ArchiveReader();
  ~ArchiveReader();
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  // Opens `path` and lists the file entries `want` takes, in the archive's order. A 7z is read
  // whole here, once, keeping only the wanted entries' bytes. Returns 0 or the system's error
  // code of the open; a damaged archive opens with Problem() set. Read errors throw
  // FatalIoError.
  [[nodiscard]] int Open(const std::string& path, const WantMember& want);
  // The archive's own problem; its members listed before it stay usable.
  [[nodiscard]] ArchiveProblem Problem() const;
  [[nodiscard]] const std::vector<ArchiveMember>& Members() const;
  // The stored CRC-32 of member `i`'s whole content, where the archive keeps one (a zip does).
  [[nodiscard]] std::optional<std::uint32_t> StoredCrc(std::size_t i) const;
  // The first `count` bytes of member `i` (fewer when shorter), decompressing no further.
  [[nodiscard]] ArchiveProblem ReadStart(std::size_t i, std::size_t count, std::string& out);
  // The whole member, checked against its stored size and CRC.
  [[nodiscard]] ArchiveProblem ReadWhole(std::size_t i, std::string& out);
  // The CRC-32 of the member's data after its 16-byte header, from its stored CRC, size and
  // first bytes alone; every byte read and checked with `verify` or without a stored CRC.
  [[nodiscard]] ArchiveProblem DataCrc(std::size_t i, bool verify, std::uint32_t& crc);
  // Lets go of the archive's file, so that it can be moved; nothing more is read from it.
  void Close();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Changes the bytes of an entry in place; false when there is nothing to change.
using EntryBytesChange = std::function<bool(std::string& bytes)>;

// Whether a file of this name is read as a 7z.
[[nodiscard]] bool IsSevenZipName(std::string_view name);

// Writes the zip `archive` anew as a canonical zip with its entry `entry` changed by `change`
// and, unless `new_name` is empty, named `new_name`; every entry is read whole and checked
// first, and the archive replaced by the crash-safe rewrite of an image (the old one kept under
// the backup name unless `backup` says none). A .7z is written as the canonical zip `as_zip`
// beside it, and the 7z let go of as a replaced image is; without `as_zip` it is refused. A
// refusal for the archive's sake sets `problem`. A build that reads no archive refuses.
[[nodiscard]] FileResult RewriteArchiveEntry(const std::string& archive, const std::string& entry,
                                             const EntryBytesChange& change,
                                             const std::string& new_name, Backup backup,
                                             ArchiveProblem& problem,
                                             const std::string& as_zip = {});

}  // namespace kelvap
