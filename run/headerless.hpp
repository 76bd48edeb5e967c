#pragma once
// Files without the iNES signature that the database knows as the data of one of its images.

#include "rom/image_checksums.hpp"
#include "run/run_state.hpp"

namespace kelvap {

// Looks the file `image` has open (whose header is no iNES header) up by the checksum of all its
// bytes, with checksums on and only where its size is a record's data size. When a record
// matches: `w` holds it, the checksums, the image's own extension, and as its header the
// record's, or where the record knows none the data's size in PRG and CHR banks, which the
// listing shows. Returns whether it matched; `image` is closed either way.
bool IdentifyHeaderless(const RunState& rs, ImageWork& w, ImageReader& image);

}  // namespace kelvap
