#pragma once
// Writing zips in the canonical form collection managers recognise: entries in lower-case name
// order, each deflated raw at zlib's level 9, fixed version, flags, time and date, no extra
// fields, and the comment "TORRENTZIPPED-" with the CRC-32 of the central directory. The same
// entries give the same bytes wherever they are written.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archives/archive_problem.hpp"

namespace kelvap {

struct ZipInput {
  std::string name;   // "\" becomes "/"
  std::string bytes;  // the entry's whole content
};

// Receives the archive's bytes in order.
using ByteSink = std::function<void(std::string_view bytes)>;

// Writes `entries` as a canonical zip. Returns kNone, or kTooManyEntries before anything is
// written when the archive would need zip64 fields (more than 65535 entries, or 4 GiB).
[[nodiscard]] ArchiveProblem WriteTorrentZip(std::vector<ZipInput> entries, const ByteSink& write);

// Raw deflate at level 9, window 15, memory level 8, default strategy.
[[nodiscard]] std::string DeflateBest(std::string_view data);

// The canonical order: names compared with A-Z folded to a-z, after "\" became "/".
[[nodiscard]] bool TorrentZipOrder(std::string_view a, std::string_view b);

}  // namespace kelvap
