#include "files/path_list.hpp"

#include <cerrno>
#include <utility>

#include "files/byte_file.hpp"
#include "files/file_system.hpp"
#include "files/name_sort.hpp"
#include "files/platform_fs.hpp"

namespace kelvap {

namespace {

bool IsSeparator(char c) { return c == '/' || c == PathSeparator(); }

// Dir with one separator at its end (an empty dir stays empty: the current directory).
std::string WithSeparator(std::string dir) {
  if (!dir.empty() && !IsSeparator(dir.back())) {
    dir += PathSeparator();
  }
  return dir;
}

// Index just past the last separator of `path`, 0 when it has none.
std::size_t NameStart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) {
      return i;
    }
  }
  return 0;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsNormalFile(const DirEntry& entry) { return !entry.is_dir && !entry.hidden && !entry.system; }

// True when `dir` holds a normal file matching `pattern`, or when access to it is denied: the
// pass then reports it instead of leaving it out unseen.
bool NeedsEntry(const std::string& dir, const std::string& pattern) {
  int error = 0;
  for (const DirEntry& entry : ActiveFileSystem().ListDirectory(dir, &error)) {
    if (IsNormalFile(entry) && MatchPattern(pattern, entry.name)) {
      return true;
    }
  }
  return error == EACCES;
}

// Entries of any kind in the directory part of `pattern` (the current directory when it has
// none) whose names match its file part.
std::vector<DirEntry> MatchingEntries(const std::string& pattern, int* error = nullptr) {
  const std::size_t start = NameStart(pattern);
  const std::string_view name_pattern = std::string_view(pattern).substr(start);
  std::vector<DirEntry> matches;
  for (DirEntry& entry : ActiveFileSystem().ListDirectory(pattern.substr(0, start), error)) {
    if (MatchPattern(name_pattern, entry.name)) {
      matches.push_back(std::move(entry));
    }
  }
  return matches;
}

}  // namespace

void PathArray::Add(const std::string& dir, const std::string& pattern, Walk walk, int depth) {
  const bool recurse = walk == Walk::kSubDirs;
  const std::string base = WithSeparator(dir);
  const std::size_t before = entries_.size();
  if (recurse) {
    AddSubDirs(base, pattern, depth);
  }
  // The directory is listed when nothing below it was, even when empty or missing: the driver
  // reports it, and no other directory is ever walked in its place.
  if (!recurse || entries_.size() == before || NeedsEntry(base, pattern)) {
    entries_.push_back(base + pattern);
  }
}

void PathArray::AddSubDirs(const std::string& dir, const std::string& pattern, int depth) {
  if (depth <= 0) {
    return;
  }
  std::vector<std::string> subs;
  for (DirEntry& entry : ActiveFileSystem().ListDirectory(dir)) {
    // A link to a directory may lead out of the tree or round in a loop: not followed.
    if (entry.is_dir && !entry.hidden && !entry.system && !entry.link) {
      subs.push_back(std::move(entry.name));
    }
  }
  // In name order, not the file system's: a run visits a tree in one order on every platform.
  SortInNameOrder(subs, Extension::kCompared);
  for (const std::string& name : subs) {
    // Pre-order: a subdirectory's entry comes before those of its own subdirectories.
    const std::string sub = dir + name + PathSeparator();
    if (NeedsEntry(sub, pattern)) {
      entries_.push_back(sub + pattern);
    }
    AddSubDirs(sub, pattern, depth - 1);
  }
}

std::string PathArray::Get(int i) const {
  if (i < 1 || i > Count()) {
    return std::string();
  }
  return entries_[static_cast<std::size_t>(i - 1)];
}

bool MatchPattern(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") {
    return true;
  }
  // Greedy scan that backtracks to the last "*" on a mismatch: linear in practice, never
  // exponential.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || FoldAscii(pattern[p]) == FoldAscii(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

SplitResult SplitPath(const std::string& path, const std::string& base) {
  std::string full = path.empty() ? std::string(".") + PathSeparator() : path;
  // A path beginning with "." is always taken against the current directory, never the base.
  if (!base.empty() && full[0] != '.' && !IsSeparator(full[0]) && !IsAbsolutePath(full)) {
    full = WithSeparator(base) + full;
  }
  full = ActiveFileSystem().AbsolutePath(full);
  const std::size_t start = NameStart(full);
  return SplitResult{full.substr(0, start), full.substr(start)};
}

std::string DirOf(const std::string& path, const std::string& base) {
  return SplitPath(path, base).dir;
}

std::vector<std::string> MatchingFiles(std::vector<DirEntry> entries,
                                       std::string_view name_pattern) {
  std::vector<std::string> names;
  for (DirEntry& entry : entries) {
    if (IsNormalFile(entry) && MatchPattern(name_pattern, entry.name)) {
      names.push_back(std::move(entry.name));
    }
  }
  return names;
}

std::vector<std::string> CollectFiles(const std::string& pattern, int* error) {
  const std::size_t start = NameStart(pattern);
  return MatchingFiles(ActiveFileSystem().ListDirectory(pattern.substr(0, start), error),
                       std::string_view(pattern).substr(start));
}

int CountFiles(const std::string& pattern) {
  return static_cast<int>(MatchingEntries(pattern).size());
}

std::int64_t FileSizeOf(const std::string& name) {
  ByteFile file;
  if (file.Open(name, ByteFile::Mode::kRead) != 0) {
    return -1;
  }
  const std::uint64_t size = file.Size();
  file.Close();
  return static_cast<std::int64_t>(size);
}

}  // namespace kelvap
