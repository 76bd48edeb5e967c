#pragma once
// Whether an image's header agrees with its database record, and the header a repair writes.
//
// A record holds either a full header, which an image's header must equal byte for byte, or
// only what an iNES 1.0 header says (bytes 0-7, the rest zero). Against the latter an iNES 1.0
// header must still equal all 16 bytes, so a dirty one never agrees; a NES 2.0 header is judged
// only on what the record knows: ROM sizes, byte 6 (flags, mapper bits 0-3) and byte 7 apart
// from its format bits (mapper bits 4-7, VS and PlayChoice bits).

#include "rom/ines_header.hpp"

namespace kelvap {

// What a record knows of an image's header: all 16 bytes, what an iNES 1.0 header says, or
// nothing (the image is catalogued, its header is not): then every header agrees and none is
// written.
enum class RecordHeader { kINes10Fields, kWhole, kUnknown };

[[nodiscard]] bool HeaderAgrees(const TNesHdr& file, const TNesHdr& db, RecordHeader known);

// The header a repair gives the image. A full record header, or the record's header for an
// iNES 1.0 image. A NES 2.0 header is never turned into an iNES 1.0 one: an agreeing one is
// kept as it is, and a disagreeing one takes what the record knows, keeping its own RAM sizes,
// timing and devices; its mapper bits 8-11 and submapper are cleared when the mapper's low byte
// changes, since they belonged to the other mapper.
[[nodiscard]] TNesHdr HeaderToWrite(const TNesHdr& file, const TNesHdr& db, RecordHeader known);

}  // namespace kelvap
