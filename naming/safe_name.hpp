#pragma once
// A database name used as a file name never leaves its directory and never names a device.

#include <string>
#include <string_view>

namespace kelvap {

// Replaces by "_": every "/" and control character (C0, DEL and C1, as PrintableText finds
// them); with `windows_rules` also "\", ":", "*", "?", """, "<", ">", "|". Every period at the start of the name becomes
// "_", so "." and ".." become "_" and "__" and no name is hidden on POSIX; an empty name
// becomes "_". With `windows_rules` a device name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, in
// any letter case, alone or before a period or blank) gets "_" in front: "con.x" -> "_con.x".
[[nodiscard]] std::string SafeFileName(std::string_view name, bool windows_rules);
// The rules of this platform.
[[nodiscard]] std::string SafeFileName(std::string_view name);

}  // namespace kelvap
