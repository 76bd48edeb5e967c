/*
 * Puts paths into the normal form that an in-memory file system keys its entries by. CutRoot
 * splits a path into its root (drive, share or "/") and the rest, and notes the Windows
 * drive-relative and root-relative forms. AppendNames resolves "." and "..", and NormalPath joins
 * the results against a current directory. The other functions take paths that are already normal:
 * they find the root again through CutRoot, and on Windows they compare upper-cased copies, so
 * names differing only in case are the same.
 */
#include "files/path_style.hpp"

#include <vector>

#include "files/platform_fs.hpp"
#include "naming/case_fold.hpp"

namespace kelvap {

namespace {

// On POSIX a backslash is an ordinary character within a name.
bool IsSeparator(PathStyle style, char c) {
  return c == '/' || (style == PathStyle::kWindows && c == '\\');
}

char Separator(PathStyle style) { return style == PathStyle::kWindows ? '\\' : '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A path cut at its root: the root in normal form (empty when the path has none of its own), and
// the rest. A Windows path may name a drive without a root ("C:x"), or a root without a drive
// ("\x").
struct RootedPath {
  std::string root;
  std::string rest;
  bool drive_relative = false;  // "C:x": relative to the drive's current directory
  bool root_relative = false;   // "\x": at the root of the current drive
};

RootedPath CutRoot(PathStyle style, std::string path) {
  RootedPath cut;
  if (style == PathStyle::kPosix) {
    if (!path.empty() && path[0] == '/') {
      cut.root = "/";
    }
    // The leading "/" stays in rest; AppendNames drops the empty name it yields.
    cut.rest = path;
    return cut;
  }
  // The long-path forms "\\?\C:\x" and "\\?\UNC\server\share\x".
  if (path.size() >= 4 && IsSeparator(style, path[0]) && IsSeparator(style, path[1]) &&
      path[2] == '?' && IsSeparator(style, path[3])) {
    // "\\?\C:\x" becomes "C:\x", and "\\?\UNC\srv\share\x" becomes "\\srv\share\x", so both then
    // go through the ordinary cases below.
    path.erase(0, 4);
    if (path.size() >= 4 && SameName(style, path.substr(0, 3), "UNC") &&
        IsSeparator(style, path[3])) {
      path = "\\\\" + path.substr(4);
    }
  }
  if (path.size() >= 2 && IsSeparator(style, path[0]) && IsSeparator(style, path[1])) {
    // \\server\share: two names after the two separators.
    std::size_t at = 2;
    std::string root = "\\\\";
    // Example: "//srv/share/a" gives root "\\srv\share\" and rest "a". A lone "\\srv" gives root
    // "\\srv\", because the loop stops at the end of the path.
    for (int name = 0; name < 2 && at < path.size(); ++name) {
      std::size_t end = at;
      while (end < path.size() && !IsSeparator(style, path[end])) {
        ++end;
      }
      root += path.substr(at, end - at) + "\\";
      at = end < path.size() ? end + 1 : end;
    }
    cut.root = root;
    cut.rest = path.substr(at);
    return cut;
  }
  if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) {
    cut.root = std::string(1, UpperCaseOfName(path.substr(0, 1))[0]) + ":\\";
    cut.rest = path.substr(2);
    // "c:\x" gives root "C:\" with rest "\x", which is not drive-relative; "c:x" gives rest "x",
    // which is.
    cut.drive_relative = cut.rest.empty() || !IsSeparator(style, cut.rest[0]);
    return cut;
  }
  cut.root_relative = !path.empty() && IsSeparator(style, path[0]);
  cut.rest = path;
  return cut;
}

void AppendNames(PathStyle style, const std::string& text, std::vector<std::string>& names) {
  std::size_t start = 0;
  // The test is "<=", so the text after the last separator is read too. Empty names from doubled
  // separators are skipped, and a ".." at the top is dropped: "/../a" gives "/a".
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsSeparator(style, text[end])) {
      ++end;
    }
    const std::string name = text.substr(start, end - start);
    if (name == "..") {
      if (!names.empty()) {
        names.pop_back();
      }
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
}

// The length of the root that begins the normal path `normal`.
std::size_t RootLength(PathStyle style, const std::string& normal) {
  // A normal path begins with its root in normal form, so the root's length is also its prefix
  // length: 1 for "/", 3 for "C:\".
  return CutRoot(style, normal).root.size();
}

}  // namespace

PathStyle PlatformPathStyle() {
  return PathSeparator() == '\\' ? PathStyle::kWindows : PathStyle::kPosix;
}

std::string NormalPath(PathStyle style, const std::string& cwd, const std::string& path) {
  const RootedPath cut = CutRoot(style, path);
  RootedPath base = CutRoot(style, cwd);
  // A current directory without a usable root falls back to "C:\" or "/", with its names dropped.
  if (base.root.empty() || base.drive_relative) {
    base.root = style == PathStyle::kWindows ? "C:\\" : "/";
    base.rest.clear();
  }
  std::string root = cut.root;
  std::vector<std::string> names;
  // A relative path takes the base's root and names; a root-relative one takes the root only. A
  // drive-relative path keeps the base's names only on the same drive: cwd "C:\a" with "D:x" gives
  // "D:\x".
  if (root.empty()) {
    root = base.root;
    if (!cut.root_relative) {
      AppendNames(style, base.rest, names);
    }
  } else if (cut.drive_relative && SameName(style, root, base.root)) {
    AppendNames(style, base.rest, names);
  }
  AppendNames(style, cut.rest, names);
  // The root already ends in its separator, so separators go only between names. Example: cwd
  // "C:\a" with "..\b\.\c" gives names b and c, and the result "C:\b\c".
  std::string out = root;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) {
      out += Separator(style);
    }
    out += names[i];
  }
  return out;
}

bool IsRootPath(PathStyle style, const std::string& normal) {
  return !normal.empty() && RootLength(style, normal) == normal.size();
}

std::string ParentPath(PathStyle style, const std::string& normal) {
  const std::size_t root = RootLength(style, normal);
  const std::size_t last = normal.find_last_of(style == PathStyle::kWindows ? "\\/" : "/");
  // A last separator inside the root means the parent is the root: for "C:\x", the last separator
  // is at 2, below the root length 3, so the result is "C:\".
  if (last == std::string::npos || last < root) {
    return normal.substr(0, root);
  }
  return normal.substr(0, last);
}

std::string ChildPath(PathStyle style, const std::string& dir, const std::string& name) {
  // A root already ends in its separator, so a second one is not added.
  return IsRootPath(style, dir) ? dir + name : dir + Separator(style) + name;
}

std::string LastName(PathStyle style, const std::string& normal) {
  if (IsRootPath(style, normal)) {
    return "";
  }
  const std::size_t last = normal.find_last_of(style == PathStyle::kWindows ? "\\/" : "/");
  return last == std::string::npos ? normal : normal.substr(last + 1);
}

std::string WithTrailingSeparator(PathStyle style, const std::string& normal) {
  return IsRootPath(style, normal) ? normal : normal + Separator(style);
}

bool SameName(PathStyle style, std::string_view a, std::string_view b) {
  return style == PathStyle::kPosix ? a == b : UpperCaseOfName(a) == UpperCaseOfName(b);
}

bool IsAtOrBelow(PathStyle style, const std::string& normal, const std::string& dir) {
  if (style == PathStyle::kPosix) {
    // Adding the separator keeps "/ab" from counting as below "/a"; for the root "/", every
    // absolute path qualifies.
    return normal == dir || normal.starts_with(WithTrailingSeparator(style, dir));
  }
  const std::string path = UpperCaseOfName(normal);
  const std::string top = UpperCaseOfName(dir);
  return path == top || path.starts_with(WithTrailingSeparator(style, top));
}

bool PathOrder::operator()(const std::string& a, const std::string& b) const {
  // On Windows the copies are compared upper-cased, so paths that SameName treats as one name come
  // out equal.
  return style == PathStyle::kPosix ? a < b : UpperCaseOfName(a) < UpperCaseOfName(b);
}

}  // namespace kelvap
