#pragma once
// Replacing a whole text file crash-safely while keeping its old content as a backup.

#include <string>
#include <string_view>

#include "files/file_result.hpp"

namespace kelvap {

// Writes `text` to a temporary file beside `path` and flushes it to disk. Only then an earlier
// file at `backup` is renamed to the first free name of `backup` + "1", "2", ... (so the
// numbers grow with age; nothing is deleted),
// the old `path` gets the second name `backup`, and the temporary file is renamed over `path`
// in one step; so `path` always holds the old or the new content, whole. Returns ok, or the
// system's error of the step that failed; `path` is unchanged then. A write error (a full
// disk) removes the temporary file and throws FatalIoError naming it.
FileResult ReplaceKeepingBackup(const std::string& path, std::string_view text,
                                const std::string& backup);

// Reads a whole file into `text`. Returns ok or the system's error of opening it; a read
// error on the open file throws FatalIoError.
FileResult ReadWholeFile(const std::string& path, std::string& text);

}  // namespace kelvap
