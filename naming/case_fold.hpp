#pragma once
// Names compared without regard to letter case, as Windows compares file names: each character
// in its upper case. Bytes that are no UTF-8 stay as they are.

#include <string>
#include <string_view>

namespace kelvap {

[[nodiscard]] std::string UpperCaseOfName(std::string_view name);

}  // namespace kelvap
