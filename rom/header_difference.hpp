#pragma once
// How an image's header differs from its record's: not at all, only in form (an iNES 1.0
// header that states everything it can of the record's NES 2.0 header), or in named fields.

#include <string>
#include <vector>

#include "rom/header_agreement.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

enum class HeaderVerdict {
  kAgrees,
  // An iNES 1.0 header whose every field agrees with the record's NES 2.0 header, as far as
  // iNES 1.0 can state them; a repair gives it the NES 2.0 header.
  kOlderForm,
  kWrong,
};

struct HeaderDifference {
  HeaderVerdict verdict = HeaderVerdict::kAgrees;
  // For kWrong: the fields that differ, in header order ("mapper", "PRG size", ...).
  std::vector<std::string> fields;
};

// Agrees exactly when HeaderAgrees does.
[[nodiscard]] HeaderDifference CompareHeader(const TNesHdr& file, const TNesHdr& db,
                                             RecordHeader known);

// What differs in a few words: "older form", the fields ("mapper, battery"), or empty.
[[nodiscard]] std::string DifferenceWords(const HeaderDifference& difference);

}  // namespace kelvap
