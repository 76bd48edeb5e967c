/*
 * Wraps an OpenFile from the active file system, turning each non-zero result of an operation on
 * it into a FatalIoError naming the path given at Open, while Open itself returns its code. Read,
 * write, size, seek and sync dereference the handle unchecked, so they need a successful Open
 * first.
 */
#include "files/byte_file.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "files/fatal_io_error.hpp"

namespace kelvap {

ByteFile::~ByteFile() {
  if (file_) {
    (void)file_->Close();
  }
}

ByteFile::ByteFile(ByteFile&& other) noexcept = default;
ByteFile& ByteFile::operator=(ByteFile&& other) noexcept = default;

int ByteFile::Open(const std::string& path, Mode mode, Links links) {
  // The previous file is dropped before opening, so a failed Open leaves the object closed.
  file_.reset();
  const int code = ActiveFileSystem().Open(path, mode, links, file_);
  if (code == 0) {
    path_ = path;
  }
  return code;
}

bool ByteFile::ReadOnlyAttribute() const { return file_ && file_->ReadOnlyAttribute(); }

std::uint64_t ByteFile::SizeAtOpen() { return file_ ? file_->SizeAtOpen() : 0; }

void ByteFile::Check(int code) const {
  if (code != 0) {
    throw FatalIoError(path_, code);
  }
}

std::size_t ByteFile::Read(void* buffer, std::size_t count) {
  std::size_t got = 0;
  Check(file_->Read(buffer, count, got));
  return got;
}

std::size_t ByteFile::ReadAt(std::uint64_t offset, void* buffer, std::size_t count) {
  std::size_t got = 0;
  Check(file_->ReadAt(offset, buffer, count, got));
  return got;
}

void ByteFile::Write(const void* buffer, std::size_t count) { Check(file_->Write(buffer, count)); }

std::uint64_t ByteFile::Size() {
  std::uint64_t size = 0;
  Check(file_->Size(size));
  return size;
}

void ByteFile::Seek(std::uint64_t offset) { Check(file_->Seek(offset)); }

void ByteFile::Sync() { Check(file_->Sync()); }

void ByteFile::Close() {
  if (!file_) {
    return;
  }
  // The handle is moved out before the result is checked, so the object counts as closed even when
  // closing throws.
  std::unique_ptr<OpenFile> file = std::move(file_);
  Check(file->Close());
}

std::string NonRegularKind(const std::string& path, int open_code) {
  if (open_code == EISDIR) {
    return "a directory";
  }
  std::error_code error;
  // The path's bytes are taken as UTF-8; a status error leaves a type matched by no case, giving
  // "no regular file".
  switch (std::filesystem::status(std::u8string(path.begin(), path.end()), error).type()) {
    case std::filesystem::file_type::fifo:
      return "a FIFO";
    case std::filesystem::file_type::socket:
      return "a socket";
    case std::filesystem::file_type::block:
    case std::filesystem::file_type::character:
      return "a device";
    default:
      return "no regular file";
  }
}

}  // namespace kelvap
