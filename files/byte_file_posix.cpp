/*
 * Wraps one POSIX file descriptor as a file of raw bytes with a single owner. Open reports failure
 * as an error number, while Read, Write, Size, Seek, Sync and Close throw FatalIoError carrying
 * the path of the last successful Open. fd_ is -1 whenever nothing is open, and the move
 * operations leave the source at -1, so only one object ever closes a descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "files/byte_file.hpp"
#include "files/fatal_io_error.hpp"

namespace kelvap {

ByteFile::~ByteFile() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

ByteFile::ByteFile(ByteFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      read_only_(other.read_only_),
      path_(std::move(other.path_)) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held before the move is closed, not leaked; the self check above keeps a
    // self-move from closing the one it keeps.
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = std::exchange(other.fd_, -1);
    read_only_ = other.read_only_;
    path_ = std::move(other.path_);
  }
  return *this;
}

int ByteFile::Open(const std::string& path, Mode mode, Links links) {
  // Any earlier file is closed first, so a failed Open leaves the object closed rather than still
  // on the old file.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      break;
    case Mode::kReadWrite:
      flags |= O_RDWR;
      break;
    case Mode::kCreate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::kCreateExclusive:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case Mode::kAppend:
      flags |= O_WRONLY | O_APPEND;
      break;
  }
  if (links == Links::kRefuse) {
    flags |= O_NOFOLLOW;
  }
  // Without O_NONBLOCK, opening a FIFO waits for a writer or reader that may never come, and no
  // stop request could end that wait. Only regular files are kept open.
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return errno;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // If fstat itself failed, st is still zeroed, S_ISDIR is false and the answer is EINVAL.
    const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return code;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Only the owner's write bit counts: a mode of 0464 gives read-only even though the group may
  // write.
  read_only_ = (st.st_mode & S_IWUSR) == 0;
  fd_ = fd;
  path_ = path;
  return 0;
}

std::size_t ByteFile::Read(void* buffer, std::size_t count) {
  auto* p = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw FatalIoError(path_, errno);
    }
    // End of file: a 10-byte file read with a count of 16 returns 10, so a short result is not an
    // error.
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void ByteFile::Write(const void* buffer, std::size_t count) {
  const auto* p = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      throw FatalIoError(path_, errno);
    }
    // A write of no bytes would repeat forever, so it is taken as a full disk.
    if (n == 0) {
      throw FatalIoError(path_, ENOSPC);
    }
    done += static_cast<std::size_t>(n);
  }
}

std::uint64_t ByteFile::Size() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    throw FatalIoError(path_, errno);
  }
  return static_cast<std::uint64_t>(st.st_size);
}

void ByteFile::Seek(std::uint64_t offset) {
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
    throw FatalIoError(path_, errno);
  }
}

void ByteFile::Sync() {
  if (::fsync(fd_) != 0) {
    throw FatalIoError(path_, errno);
  }
}

void ByteFile::Close() {
  if (fd_ < 0) {
    return;
  }
  // fd_ is cleared before close, so even a throw below leaves the object closed and the destructor
  // closes nothing twice; EINTR counts as closed.
  int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0 && errno != EINTR) {
    throw FatalIoError(path_, errno);
  }
}

}  // namespace kelvap
