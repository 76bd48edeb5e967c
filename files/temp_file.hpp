#pragma once
// Temporary files beside their final place. A rewrite or a copy is written there in full,
// flushed to disk, and only then renamed into place, so an image's name never holds a part of a
// file.

#include <cstdint>
#include <functional>
#include <string>

#include "files/byte_file.hpp"

namespace kelvap {

// A fresh name ".kelvap-XXXXXX.tmp" in `dir` (ending in a separator, or empty); nothing is
// created.
[[nodiscard]] std::string TempName(const std::string& dir);

// Creates a new, empty file ".kelvap-XXXXXX.tmp" in `dir` (ending in a separator, or empty for
// the current directory) and opens it for writing into `file`; `path` receives its name. The
// name never matches "*.nes" and is hidden on POSIX. Returns 0, or the system's error code of
// the creation (a read-only directory, a missing one); nothing is created then.
[[nodiscard]] int CreateTempFile(const std::string& dir, ByteFile& file, std::string& path);

// Writes a new file beside its final place from the file `source`: opens `source` for reading,
// creates a temporary file in `dir` (as CreateTempFile), lets `write` fill it, flushes it to
// disk and closes both. Returns 0 with `temp_path` set, or the system's error code of opening
// `source` or creating the temporary file (nothing is left then). An exception from `write`, or
// a failed flush or close, removes the temporary file, clears `temp_path` and is passed on.
[[nodiscard]] int WriteTempFrom(const std::string& source, const std::string& dir,
                                const std::function<void(ByteFile& in, ByteFile& out)>& write,
                                std::string& temp_path);

// Gives the file `path` the second name `name`, never replacing a file: a hard link, or where
// the file system has none, a copy written in full under a temporary name beside `name`, flushed
// and renamed into place, so that `name` never holds a part of the file. Returns 0, or the
// system's error code (EEXIST when `name` is taken); nothing is left behind then. Read and write
// errors of the copy throw FatalIoError.
[[nodiscard]] int AddName(const std::string& path, const std::string& name);

// Copies `from` to `to` in blocks of 32768 bytes, from their current positions, until `from`
// ends or `limit` bytes are copied. Returns the number copied. Read and write errors throw
// FatalIoError.
std::uint64_t CopyBytes(ByteFile& from, ByteFile& to, std::uint64_t limit = UINT64_MAX);

// The directory part of `path` up to and with its last separator; empty for a bare name.
[[nodiscard]] std::string DirPartOf(const std::string& path);

}  // namespace kelvap
