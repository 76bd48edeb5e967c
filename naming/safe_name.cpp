#include "naming/safe_name.hpp"

#include <array>
#include <filesystem>

#include "naming/name_conversion.hpp"
#include "naming/printable_text.hpp"

namespace kelvap {

namespace {

bool Forbidden(char c, bool windows_rules) {
  if (c == '/') {
    return true;
  }
  return windows_rules && std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos;
}

// The part before the first period or blank names a device whatever follows it.
bool IsDeviceName(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  const std::string stem = LowerAscii(name.substr(0, name.find_first_of(". ")));
  for (std::string_view device : kPlain) {
    if (stem == device) {
      return true;
    }
  }
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string SafeFileName(std::string_view name, bool windows_rules) {
  // Control characters are never part of a name: a terminal would act on them, a list of
  // names would split on them.
  std::string out = ReplaceControls(name, '_');
  for (char& c : out) {
    if (Forbidden(c, windows_rules)) {
      c = '_';
    }
  }
  for (std::size_t i = 0; i < out.size() && out[i] == '.'; ++i) {
    out[i] = '_';
  }
  if (out.empty()) {
    out = "_";
  }
  if (windows_rules && IsDeviceName(out)) {
    out.insert(0, "_");
  }
  return out;
}

std::string SafeFileName(std::string_view name) {
  return SafeFileName(name, std::filesystem::path::preferred_separator == '\\');
}

}  // namespace kelvap
