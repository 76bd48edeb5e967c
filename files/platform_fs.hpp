#pragma once
// The file operations of a run as plain functions: each goes through the active file system
// (files/file_system.hpp). Separator, executable and data directory come from the platform.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "files/file_system.hpp"

namespace kelvap {

// Directory separator of this platform ('/' on POSIX, '\\' on Windows).
char PathSeparator();

// True when `path` is absolute on this platform.
bool IsAbsolutePath(const std::string& path);

// Every entry of `dir` (without "." and ".."), in the order the file system returns them.
// An unreadable or missing directory gives an empty list; `error`, when given, receives 0 or
// the system's error code of opening the directory.
std::vector<DirEntry> ListDirectory(const std::string& dir, int* error = nullptr);

// Read-only attribute of the entry itself: POSIX: the owner's write permission is missing.
// Returns nullopt when the attributes cannot be read.
std::optional<bool> IsReadOnly(const std::string& path);
// Adds the owner's write permission, keeping the other bits. Acts on the entry itself: a link is
// left alone, so no file outside the collection changes. False on failure or for a link.
bool ClearReadOnly(const std::string& path);

// Renames `from` to `to` but never replaces an existing file (nor a link: `from` itself is moved).
// Returns 0, or the system's error code (EEXIST when `to` exists, also when `to` is another
// spelling of `from` on a file system that ignores letter case).
int RenameNoReplace(const std::string& from, const std::string& to);

// Gives the file `from` the second name `to` (a hard link; a symbolic link itself is linked),
// never replacing a file. Returns 0, ENOTSUP where the file system has no hard links, or the
// system's error code (EEXIST when `to` exists).
int HardLink(const std::string& from, const std::string& to);

// Renames `from` over `to` in one step, replacing it: only for giving an image's own name its
// new content, so that the name never vanishes. Returns 0 or the system's error code.
int RenameReplacing(const std::string& from, const std::string& to);

// Removes a file. Returns 0 or the system's error code.
int DeleteFile(const std::string& path);

// The absolute, canonical form of an existing directory (links, "." and ".." resolved),
// ending in the separator; the lexically normalised absolute form when it does not exist.
std::string CanonicalDir(const std::string& dir);

// The absolute form of `path` against the current directory, "." and ".." resolved lexically.
std::string AbsolutePath(const std::string& path);

// Directory of the running executable, ending in the separator.
std::string ExecutableDir();

// True when the process may create files in `dir`.
bool DirWritable(const std::string& dir);

// The user's data directory, ending in the separator: XDG_DATA_HOME when it is absolute, else
// ~/.local/share; on Windows %LOCALAPPDATA% (or %APPDATA%). Empty when none is known.
std::string UserDataDir();
// The user's configuration directory, likewise: XDG_CONFIG_HOME, else ~/.config; on Windows
// the data directory.
std::string UserConfigDir();
// True where a tool's files are kept beside the program when its directory can be written
// (Windows).
bool FilesBesideTheProgramByHabit();

std::string CurrentDir();  // ends in the separator

// Identity of a file (device, inode), when it exists.
std::optional<FileId> IdentityOf(const std::string& path);
// Identity of the directory entry itself: a link is a file of its own, never the file it leads
// to.
std::optional<FileId> EntryIdentityOf(const std::string& path);

// Last-modification time, when the file exists.
std::optional<std::time_t> ModifiedTime(const std::string& path);

// Sets the last-modification time of the entry itself (a link's own time, never its target's)
// to now. Returns 0 or the system's error code.
int TouchNow(const std::string& path);

// Flushes the directory entry changes of `dir` to disk (best effort).
void SyncDirectory(const std::string& dir);

// Creates `dir` and its missing parents; 0 when it is a directory afterwards, else the system's
// error code.
int MakeDirectories(const std::string& dir);
// Removes an empty directory. Returns 0 or the system's error code.
int RemoveDirectory(const std::string& dir);
bool IsDirectory(const std::string& path);
// True when the entry itself exists (a link leading nowhere included).
bool EntryExists(const std::string& path);

}  // namespace kelvap
