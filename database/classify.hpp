#pragma once
// Maps an image's tag digits, or a kind word, to the configured sort directory.

#include <string>

#include "settings/config.hpp"

namespace kelvap {

struct SortClass {
  std::string Dir;        // resolved directory, or empty when no rule matched
  bool Regional = false;  // one of the four region directories was chosen
};

// `kind` is ten tag digits or one of "PIRATE", "MAPHACKS", "GAMEHACKS", "HACKED", "BAD".
[[nodiscard]] SortClass ClassifyForSort(const std::string& kind, const Settings& settings);

}  // namespace kelvap
