#pragma once
// The canonical form of each directory a run names, resolved once: a sort moves every image
// between the same few directories, and resolving a path costs a look-up per component.

#include <map>
#include <string>

namespace kelvap {

class CanonicalDirs {
 public:
  // CanonicalDir(dir). Only an existing directory is remembered: the form of one that does not
  // exist yet may change once it is made.
  std::string Of(const std::string& dir);

 private:
  std::map<std::string, std::string> known_;
};

}  // namespace kelvap
