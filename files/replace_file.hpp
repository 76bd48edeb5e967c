#pragma once
// Replacing a whole text file crash-safely while keeping its old content as a backup.

#include <string>
#include <string_view>

namespace kelvap {

// Writes `text` to a temporary file beside `path` and flushes it to disk. Only then an earlier
// `backup` is deleted, `path` (when it exists) is renamed to `backup`, and the temporary file
// to `path`; so at every instant the old content is whole under `path` or `backup`. Returns 0,
// or the system's error code of the step that failed; nothing has changed then, except that
// an earlier backup may be gone. A write error (a full disk) removes the temporary file and
// throws FatalIoError naming it.
[[nodiscard]] int ReplaceKeepingBackup(const std::string& path, std::string_view text,
                                       const std::string& backup);

// Reads a whole file into `text`. Returns 0 or the system's error code of opening it; a read
// error on the open file throws FatalIoError.
[[nodiscard]] int ReadWholeFile(const std::string& path, std::string& text);

}  // namespace kelvap
