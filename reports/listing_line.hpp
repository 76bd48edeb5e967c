#pragma once
// The fixed-column line of one image: status marker, name, mapper, flags, PRG and CHR sizes,
// and with checksums the region column and a trailing text. A name too long for its column is
// broken at a blank or underscore and continued on a line of its own. A mapper number of four
// digits (NES 2.0) takes the last character of the name column, so the line keeps its width and
// every column its place.

#include <string>

#include "rom/ines_header.hpp"

namespace kelvap {

// The line, and the continuation line of a broken name (empty when the name fits). The two
// travel apart, so no character of a name can split a line.
struct ListingText {
  std::string line;
  std::string continuation;
};

// Marker 0 "  ", 1 "? ", 2 "* ", 3 "x ", 4 "n ", 5 "d ", 6 "b ", anything else no prefix.
[[nodiscard]] ListingText FormatListingLine(const std::string& name, const TNesHdr& hdr,
                                            int show_db, const std::string& extra, int marker,
                                            int name_width, bool show_blocks);
// The five-character region column of the tag digits.
[[nodiscard]] std::string RegionColumn(const std::string& tags);

}  // namespace kelvap
