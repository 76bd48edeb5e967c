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

// The image's status, shown as the mark in front of its line: none (listed without checksums),
// "  " (a database line), "? " unknown, "* " found, "x " header wrong or trailing bytes, "n "
// name not the database's, "d " duplicate, "b " bad dump, "o " found, its header only in the
// older form of the database's, "h " found, but headerless: the data of an image without its
// header.
enum class Status {
  kNone,
  kBlank,
  kUnknown,
  kFound,
  kBadHeader,
  kBadName,
  kDuplicate,
  kBadDump,
  kOlderHeader,
  kHeaderless,
};
// Whether the region column and the trailing text follow the sizes (a run with checksums).
enum class Columns { kHeader, kHeaderAndRegion };
// PRG and CHR sizes in kB, or as numbers of banks ("-b").
enum class SizeUnit { kKilobytes, kBanks };

[[nodiscard]] ListingText FormatListingLine(const std::string& name, const TNesHdr& hdr,
                                            Columns columns, const std::string& extra,
                                            Status status, int name_width, SizeUnit sizes);
// The five-character region column of the tag digits.
[[nodiscard]] std::string RegionColumn(const std::string& tags);

}  // namespace kelvap
