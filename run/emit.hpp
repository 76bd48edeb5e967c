#pragma once
// The closing summary's lines.

#include <string>
#include <string_view>

#include "run/counters.hpp"
#include "run/summary_lines.hpp"

namespace kelvap {

// The closing lines: counters, the run's changes and where, and "Finished in ...".
[[nodiscard]] std::string SummaryText(const Counters& c, const ChangePlaces& places,
                                      Wording wording, long long elapsed_seconds,
                                      std::string_view line_end);

}  // namespace kelvap
