#pragma once
// The lines of the closing summary before "Finished in": what the run found, then every kind of
// change it made, a line each and where, then what failed. A preview says what would be done.

#include <set>
#include <string>
#include <vector>

#include "run/counters.hpp"

namespace kelvap {

// Where the run's changes went.
struct ChangePlaces {
  std::set<std::string> sort_dirs;  // every directory an image was sorted into
  std::string duplicates_dir;
  std::string backup_dir;
  std::string missing_list;  // the missing list written, or empty
  int missing_lines = 0;
};

// The run's own words, or those of a preview (--dry-run): "sorted", "would be sorted".
enum class Wording { kDone, kPreview };

[[nodiscard]] std::vector<std::string> SummaryLines(const Counters& c, const ChangePlaces& places,
                                                    Wording wording);

// The directory that holds all of `dirs` (each ending in a separator), ending in a separator;
// empty when they share none.
[[nodiscard]] std::string CommonDirectory(const std::set<std::string>& dirs);

}  // namespace kelvap
