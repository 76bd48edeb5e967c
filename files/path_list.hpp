#pragma once
// The run's list of directory-and-pattern entries, the walk that fills it, the collection of
// file names in one directory, and small path and text helpers shared by the other folders.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.hpp"

namespace kelvap {

// Whether a directory's subdirectories are walked too ("-sub").
enum class Walk { kThisDir, kSubDirs };

// Entries are absolute directories ending in the separator followed by a file pattern.
// The list grows as needed: no entry is ever dropped for lack of room.
class PathArray {
 public:
  // Appends Dir + Pattern (and, walking subdirectories, first the subdirectories that hold a match
  // or deny access, depth-first, pre-order, in name order, down to `depth` levels; links to
  // directories are not followed). Without the walk the entry is always appended; with it, when Dir
  // holds a matching normal file, denies access, or nothing below it was appended.
  void Add(const std::string& dir, const std::string& pattern, Walk walk, int depth);
  int Count() const { return static_cast<int>(entries_.size()); }
  // Entry `i`, counted from 1; empty when `i` is out of range.
  std::string Get(int i) const;

 private:
  void AddSubDirs(const std::string& dir, const std::string& pattern, int depth);
  std::vector<std::string> entries_;
};

// Wildcard match with the meaning of the original console: letters match without regard to
// ASCII case, "*" any run, "?" one character, and "*.*" matches every name.
[[nodiscard]] bool MatchPattern(std::string_view pattern, std::string_view name);

struct SplitResult {
  std::string dir;   // absolute, ending in the separator
  std::string name;  // the file part, may be empty
};
// Splits `path` into directory and file name; a relative path not beginning with "." is taken
// against `base` when `base` is not empty, else against the current directory.
[[nodiscard]] SplitResult SplitPath(const std::string& path, const std::string& base);
[[nodiscard]] std::string DirOf(const std::string& path, const std::string& base);

// Bare names of the normal files (not hidden, system or directories) that match `pattern` (a
// directory and a name pattern), in the order the file system returns them. Never fails; `error`,
// when given, receives 0 or the system's error code of reading the directory.
[[nodiscard]] std::vector<std::string> CollectFiles(const std::string& pattern,
                                                    int* error = nullptr);
// The bare names of the normal files among `entries` (one directory's) that match
// `name_pattern`, in the order given.
[[nodiscard]] std::vector<std::string> MatchingFiles(std::vector<DirEntry> entries,
                                                     std::string_view name_pattern);
// Number of entries of any kind matching `pattern` (directory part allowed).
[[nodiscard]] int CountFiles(const std::string& pattern);
// Size in bytes, or -1 when the file cannot be opened.
[[nodiscard]] std::int64_t FileSizeOf(const std::string& name);

[[nodiscard]] std::string ZeroPad(long long n, int width);
// Mode 'C' centre (blanks in front only), 'L' left-aligned, 'R' right-aligned.
[[nodiscard]] std::string PadText(std::string text, int width, char mode, bool cut);
// N + 1 fields split at `sep`; fields beyond the last separator are empty.
[[nodiscard]] std::vector<std::string> SplitFields(std::string_view line, int n, char sep);

}  // namespace kelvap
