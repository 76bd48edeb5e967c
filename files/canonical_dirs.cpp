/*
 * Caches CanonicalDir for each directory as spelled by the caller, storing only results that exist
 * as directories, so each is resolved once.
 */
#include "files/canonical_dirs.hpp"

#include "files/file_system.hpp"

namespace kelvap {

std::string CanonicalDirs::Of(const std::string& dir) {
  if (const auto it = known_.find(dir); it != known_.end()) {
    return it->second;
  }
  std::string canonical = ActiveFileSystem().CanonicalDir(dir);
  if (ActiveFileSystem().IsDirectory(canonical)) {
    known_.emplace(dir, canonical);
  }
  return canonical;
}

}  // namespace kelvap
