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
// ~/.local/share; on Windows %LOCALAPPDATA% (or %APPDATA%). Empty when none is known.
std::string UserDataDir();
// The user's configuration directory, likewise: XDG_CONFIG_HOME, else ~/.config; on Windows
// the data directory.
std::string UserConfigDir();
// True where a tool's files are kept beside the program when its directory can be written
// (Windows).
bool FilesBesideTheProgramByHabit();

}  // namespace kelvap
