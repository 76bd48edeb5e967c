#pragma once
// Paths as a file system held in memory keys them: absolute, "." and ".." resolved, one
// separator between names. POSIX paths hang from "/"; Windows paths from a drive ("C:\") or a
// share ("\\server\share\"), take "/" and "\" alike, and name the same file in any letter case.
// The normal form of a Windows path uses "\" and an upper-case drive letter; a root ends in its
// separator, any other path does not.

#include <string>
#include <string_view>

namespace kelvap {

enum class PathStyle { kPosix, kWindows };

// The style of this platform's paths.
PathStyle PlatformPathStyle();

// `path` made absolute against `cwd` (itself absolute, in normal form, with or without its
// trailing separator) and put in normal form. On Windows a drive-relative path ("C:x") is taken
// from `cwd` when it lies on that drive, else from the drive's root.
std::string NormalPath(PathStyle style, const std::string& cwd, const std::string& path);

bool IsRootPath(PathStyle style, const std::string& normal);
// The directory holding `normal`; a root is its own.
std::string ParentPath(PathStyle style, const std::string& normal);
// The entry `name` in the directory `dir` (both normal).
std::string ChildPath(PathStyle style, const std::string& dir, const std::string& name);
// The last name of `normal`; empty for a root.
std::string LastName(PathStyle style, const std::string& normal);
// `normal` with the separator that ends the name of a directory.
std::string WithTrailingSeparator(PathStyle style, const std::string& normal);

// Names compared as the file system compares them: byte for byte on POSIX, without regard to
// letter case on Windows.
bool SameName(PathStyle style, std::string_view a, std::string_view b);
// True when `normal` is `dir` or lies below it.
bool IsAtOrBelow(PathStyle style, const std::string& normal, const std::string& dir);

// An order of normal paths in which paths that name the same file are equal.
struct PathOrder {
  PathStyle style = PathStyle::kPosix;
  bool operator()(const std::string& a, const std::string& b) const;
};

}  // namespace kelvap
