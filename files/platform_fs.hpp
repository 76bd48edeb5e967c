#pragma once
// What the platform says about paths: the separator, absolute paths, the executable's and the
// user's data directories. The file operations themselves are those of a FileSystem
// (files/file_system.hpp).

#include <string>

namespace kelvap {

// Directory separator of this platform ('/' on POSIX, '\\' on Windows).
char PathSeparator();

// True when `path` is absolute on this platform.
bool IsAbsolutePath(const std::string& path);

// Directory of the running executable, ending in the separator.
std::string ExecutableDir();

// The user's data directory, ending in the separator: XDG_DATA_HOME when it is absolute, else
// ~/.local/share. Empty when neither is known.
std::string UserDataDir();

}  // namespace kelvap
