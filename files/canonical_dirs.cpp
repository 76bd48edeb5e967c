#include "files/canonical_dirs.hpp"

#include "files/platform_fs.hpp"

namespace kelvap {

std::string CanonicalDirs::Of(const std::string& dir) {
  if (const auto it = known_.find(dir); it != known_.end()) {
    return it->second;
  }
  std::string canonical = CanonicalDir(dir);
  if (IsDirectory(canonical)) {
    known_.emplace(dir, canonical);
  }
  return canonical;
}

}  // namespace kelvap
