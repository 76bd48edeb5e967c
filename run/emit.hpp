#pragma once
// The closing summary's lines.

#include <string>
#include <string_view>

#include "run/counters.hpp"

namespace kelvap {

// The closing lines: counters and "Finished in ...".
[[nodiscard]] std::string SummaryText(const Counters& c, long long elapsed_seconds,
                                      std::string_view line_end);

}  // namespace kelvap
