#pragma once
// The ten tag digits of region and kind, made from a record's tag letters, and the texts
// derived from them.
//  1 Japan  2 North America (1 USA, 2 Canada)  3 Europe (1 Europe, 2-7 France, Germany,
//  Spain, Sweden, Italy, Australia)  4 Asia  5 system (1 VS, 2 PC-10, 3 PD)  6 translation
//  7 pirate  8 hack (1 hacked, 2 mapper hack, 3 game hack)  9 bad dump  10 unlicensed

#include <string>
#include <string_view>

#include "rom/ines_header.hpp"

namespace kelvap {

// The digit at `position` (counted from 1) of a tag text; "0" beyond its end.
[[nodiscard]] char TagAt(const std::string& tags, int position);

// The ten digits by what they tell, numbered by their positions above.
enum class Tag {
  kJapan = 1,
  kNorthAmerica,
  kEurope,
  kAsia,
  kSystem,
  kTranslation,
  kPirate,
  kHack,
  kBadDump,
  kUnlicensed,
};
[[nodiscard]] inline char TagAt(const std::string& tags, Tag tag) {
  return TagAt(tags, static_cast<int>(tag));
}

void SetTagsFromLetters(TNesHdr& hdr, std::string_view letters);
// " (JUE)", " (Canada)", " (VS)" ... or empty.
[[nodiscard]] std::string RegionSuffix(const TNesHdr& hdr);
// Tag letters read from the parenthesised parts of a catalogue name: the first part that names
// only regions ("(USA, Europe)", "(World)", "(Germany)") gives the region letters, kind parts
// ("(Unl)", "(Pirate)", "(Hack)", "(Translation)", "[b]") add theirs. Beta, prototype and demo
// versions carry no tag of their own.
[[nodiscard]] std::string TagLettersFromName(std::string_view name);
// Whether a name already holds its region in parentheses, as catalogue names do; such a name
// gets no region text appended.
[[nodiscard]] bool NameCarriesRegion(std::string_view name);
// Language of a translated image from its name, or "Unknown".
[[nodiscard]] std::string TranslationLanguage(std::string_view name);

}  // namespace kelvap
