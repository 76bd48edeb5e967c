#pragma once
// Reading a 7z archive of images in one forward pass through libarchive: a solid archive is
// decompressed once as a stream, and no entry is decompressed beyond the size an image can have.

#include <cstdint>
#include <functional>
#include <string>

#include "archives/archive_problem.hpp"

namespace kelvap {

struct SevenZipEntry {
  std::string name;  // as stored: text, never a path (see PlainEntryName)
  std::uint64_t size = 0;  // as stated; 0 when the archive does not say
  ArchiveProblem problem = ArchiveProblem::kNone;
};

// Which entries' bytes a pass needs (for instance only "*.nes").
using WantEntry = std::function<bool(const SevenZipEntry& entry)>;
// Receives each file entry in the archive's order, with its bytes when they were wanted and read
// whole (nullptr otherwise; `entry.problem` then says why, when it was wanted).
using VisitEntry = std::function<void(const SevenZipEntry& entry, const std::string* bytes)>;

// Reads the 7z archive `path` once. Returns 0 or the system's error code of opening it.
// `archive_problem` receives kNone, kDamaged when the archive (or the rest of it) cannot be
// read, or kTooLarge when an entry larger than any image ended the pass: the entries after it
// are not read, since a solid archive would have to decompress it to reach them. Entries
// visited before a problem stay valid. Read errors of the file throw FatalIoError.
[[nodiscard]] int ReadSevenZip(const std::string& path, const WantEntry& want,
                               const VisitEntry& visit, ArchiveProblem& archive_problem);

}  // namespace kelvap
