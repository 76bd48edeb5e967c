#pragma once
// Images without a header: the data of a catalogued dump alone, as some sets ship it (".unh",
// ".bin"). Such a file is known by the checksum of all its bytes, and gets its header as a new
// file named with ".nes".

#include <string>

#include "files/file_result.hpp"
#include "rom/image_checksums.hpp"
#include "rom/image_rewrite.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

// The checksum of a whole file, from its first 16 bytes and the sums ImageReader gives of the
// bytes after them.
[[nodiscard]] std::string WholeFileCrc(const HeaderBytes& first, const ImageSums& rest);

// The extension an image named `name` keeps: its own, or ".nes" for ".nes" in any letter case;
// empty when it has none.
[[nodiscard]] std::string ImageExtension(const std::string& name);
// `name` with ".nes" in place of its extension (added when it has none); kept as it is when its
// extension is ".nes" in any letter case.
[[nodiscard]] std::string NesName(const std::string& name);

// Writes `hdr` followed by all bytes of the headerless image `image` as the file `named` (in
// the same directory), never replacing a file there. Then the old name goes: with a backup it
// becomes the backup name (BackupName of `image`), without one it is deleted. Where `named` is
// `image` itself, the image is rewritten in place as RewriteImage does.
//
// At every instant the data is whole under a name: the old file until the new one is in place,
// then both, then the new one (and the backup). Results as RewriteImage's, and EEXIST also when
// `named` is taken. On any result but ok nothing has changed: a new file whose old name cannot
// be let go is removed again.
FileResult GiveHeader(const std::string& image, const std::string& named, const TNesHdr& hdr,
                      Backup backup);

}  // namespace kelvap
