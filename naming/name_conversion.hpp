#pragma once
// Text conversions that turn database names into file names, and the plural of summaries.
// Letter case is changed for A-Z and a-z only.

#include <string>
#include <string_view>

namespace kelvap {

[[nodiscard]] std::string TheFirst(std::string_view name);
enum class SpaceMode { kUnderscore, kRemove };
[[nodiscard]] std::string ConvertSpaces(std::string_view name, SpaceMode mode);
[[nodiscard]] std::string ConvertPeriods(std::string_view name);
[[nodiscard]] std::string Plural(std::string_view word, long long count);
[[nodiscard]] std::string UpperAscii(std::string_view text);
[[nodiscard]] std::string LowerAscii(std::string_view text);

}  // namespace kelvap
