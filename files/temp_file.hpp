#pragma once
// Temporary files beside their final place (files/atomic_file.hpp puts them there), and the
// copy of bytes between open files.

#include <cstdint>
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

// Copies `from` to `to` in blocks of 32768 bytes, from their current positions, until `from`
// ends or `limit` bytes are copied. Returns the number copied. Read and write errors throw
// FatalIoError.
std::uint64_t CopyBytes(ByteFile& from, ByteFile& to, std::uint64_t limit = UINT64_MAX);

// The directory part of `path` up to and with its last separator; empty for a bare name.
[[nodiscard]] std::string DirPartOf(const std::string& path);

}  // namespace kelvap
