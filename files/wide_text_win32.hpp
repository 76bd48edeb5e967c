#pragma once
// Names and texts are UTF-8 inside Kelvap and UTF-16 at the Windows system boundary.

#include <string>
#include <string_view>

namespace kelvap {

// UTF-8 to UTF-16; a byte that is not valid UTF-8 becomes U+FFFD.
std::wstring Widen(std::string_view text);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string Narrow(std::wstring_view text);

}  // namespace kelvap
