#pragma once
// A file handled as a byte stream, opened through the active file system. Opening reports
// failure as a value; a read, write, sync or close that fails on an open file throws
// FatalIoError naming the file.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "files/file_system.hpp"

namespace kelvap {

class ByteFile {
 public:
  using Mode = OpenMode;
  using Links = LinkRule;
  ByteFile() = default;
  ~ByteFile();  // closes quietly
  ByteFile(const ByteFile&) = delete;
  ByteFile& operator=(const ByteFile&) = delete;
  ByteFile(ByteFile&& other) noexcept;
  ByteFile& operator=(ByteFile&& other) noexcept;

  // Returns 0, or the system's error code; the file stays closed on failure. Only a regular file
  // opens: a directory gives EISDIR, a FIFO, socket or device EINVAL, without waiting.
  [[nodiscard]] int Open(const std::string& path, Mode mode, Links links = Links::kFollow);
  bool IsOpen() const { return file_ != nullptr; }
  // The open file carries the read-only attribute (POSIX: no owner write permission).
  bool ReadOnlyAttribute() const;
  // The size the file had when it was opened; 0 when the file system does not tell.
  std::uint64_t SizeAtOpen();
  const std::string& path() const { return path_; }

  // Reads up to `count` bytes, fewer only at the end of the file. Throws on error.
  std::size_t Read(void* buffer, std::size_t count);
  // The same at `offset`; where the file stands after it is not told.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t count);
  // Writes all `count` bytes. Throws on error (a full disk included).
  void Write(const void* buffer, std::size_t count);
  // Size of the open file in bytes. Throws on error.
  std::uint64_t Size();
  void Seek(std::uint64_t offset);
  // Flushes the file's data to disk. Throws on error.
  void Sync();
  // Closes; throws on error.
  void Close();
  // The open file, for a flush of several together (FileSystem::SyncFiles).
  OpenFile* Handle() { return file_.get(); }

 private:
  void Check(int code) const;  // throws FatalIoError for a non-zero code

  std::unique_ptr<OpenFile> file_;
  std::string path_;
};

// What `path` is when Open refused it as no regular file (`open_code` EISDIR or EINVAL), for a
// message: "a directory", "a FIFO", "a socket", "a device", or "no regular file".
[[nodiscard]] std::string NonRegularKind(const std::string& path, int open_code);

}  // namespace kelvap
