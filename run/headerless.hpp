#pragma once
// Files without the iNES signature that the database knows as the data of one of its images.

#include <cstdint>

#include "rom/image_checksums.hpp"
#include "run/run_state.hpp"

namespace kelvap {

// Looks the file `image` has open (whose header is no iNES header) up by the checksum of all its
// bytes, with checksums on and only where its size is a record's data size. When a record
// matches: `w` holds it, the checksums, the image's own extension, and as its header the
// record's, or where the record knows none the data's size in PRG and CHR banks, which the
// listing shows. Returns whether it matched; `image` is closed either way.
bool IdentifyHeaderless(const RunState& rs, ImageWork& w, ImageReader& image);

// Whether a file of `size` bytes (0: not told) may be a record's data: the look-up is worth
// its checksums.
[[nodiscard]] bool MayBeHeaderless(const RunState& rs, std::uint64_t size);
// The look-up itself, from the file's first 16 bytes and the checksums of the rest.
bool MatchHeaderless(const RunState& rs, ImageWork& w, const HeaderBytes& first,
                     const ImageSums& sums);

}  // namespace kelvap
