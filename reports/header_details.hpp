#pragma once
// The fields of a NES 2.0 header that the listing line has no room for, as one short text.

#include <string>

#include "rom/ines_header.hpp"

namespace kelvap {

// "mapper 4.1, PRG-NVRAM 8kB, CHR-RAM 8kB, NTSC, NES/Famicom": mapper and submapper, the RAM
// sizes that are not zero, timing, console type, and the miscellaneous ROMs and default
// expansion device when there are any. Empty for an iNES 1.0 header.
[[nodiscard]] std::string Nes20Details(const TNesHdr& hdr);

}  // namespace kelvap
