#pragma once
// The fixed-column line of one image: status marker, name, mapper, flags, PRG and CHR sizes,
// and with checksums the region column and a trailing text. A name too long for its column is
// broken at a blank or underscore; the continuation follows one ESC character. A mapper number
// of four digits (NES 2.0) takes the last character of the name column, so the line keeps its
// width and every column its place.

#include <string>

#include "rom/ines_header.hpp"

namespace kelvap {

inline constexpr char kLineBreakMark = '\x1b';

// Marker 0 "  ", 1 "? ", 2 "* ", 3 "x ", 4 "n ", 5 "d ", 6 "b ", anything else no prefix.
[[nodiscard]] std::string FormatListingLine(const std::string& name, const TNesHdr& hdr,
                                            int show_db, const std::string& extra, int marker,
                                            int name_width, bool show_blocks);
// Splits at the first ESC: `line` keeps what precedes it, `continuation` gets the rest.
void SplitListingLine(std::string& line, std::string& continuation);
// The five-character region column of the tag digits.
[[nodiscard]] std::string RegionColumn(const std::string& tags);

}  // namespace kelvap
