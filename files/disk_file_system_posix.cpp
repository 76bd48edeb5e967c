#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif
#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "files/disk_file_system.hpp"
#include "files/platform_fs.hpp"

namespace kelvap {

namespace fs = std::filesystem;

char PathSeparator() { return '/'; }

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::vector<DirEntry> DiskFileSystem::ListDirectory(const std::string& dir, int* error) {
  std::vector<DirEntry> entries;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (error != nullptr) {
    *error = d == nullptr ? errno : 0;
  }
  if (d == nullptr) {
    return entries;
  }
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    DirEntry entry;
    entry.name = name;
    entry.hidden = name[0] == '.';
    bool known = false;
#ifdef DT_DIR
    entry.link = e->d_type == DT_LNK;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) {
      entry.is_dir = e->d_type == DT_DIR;
      entry.system = !entry.is_dir && e->d_type != DT_REG;
      known = true;
    }
#endif
    if (!known) {
      struct stat st {};
      std::string full = dir.empty() ? name : dir + (dir.back() == '/' ? "" : "/") + name;
      if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        entry.link = true;
      }
      // A link that leads nowhere stays a normal file: opening it fails later, as for a file
      // deleted after the listing.
      if (::stat(full.c_str(), &st) == 0) {
        entry.is_dir = S_ISDIR(st.st_mode);
        entry.system = !entry.is_dir && !S_ISREG(st.st_mode);
      }
    }
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  return entries;
}

std::optional<bool> DiskFileSystem::IsReadOnly(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return (st.st_mode & S_IWUSR) == 0;
}

bool DiskFileSystem::ClearReadOnly(const std::string& path) {
  struct stat st {};
  // chmod follows links: a link in the collection must not change a file elsewhere.
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
    return false;
  }
  return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

int DiskFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u /*NOREPLACE*/) ==
      0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return errno;
  }
#endif
  // File systems without an atomic no-replace rename: a hard link refuses an existing name.
  int code = HardLink(from, to);
  if (code == 0) {
    if (::unlink(from.c_str()) != 0) {
      code = errno;
      ::unlink(to.c_str());
      return code;
    }
    return 0;
  }
  if (code == ENOTSUP) {
    // No hard links here either: the name is first taken by an empty file of this run's own,
    // which is the only file the rename can then replace.
    const int fd =
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
      return errno;
    }
    ::close(fd);
    if (::rename(from.c_str(), to.c_str()) != 0) {
      code = errno;
      ::unlink(to.c_str());
      return code;
    }
    return 0;
  }
  return code;
}

int DiskFileSystem::HardLink(const std::string& from, const std::string& to) {
  // The link is made to the entry itself, a symbolic link included, as a rename would move it.
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
    return 0;
  }
  const int code = errno;
  const bool unsupported =
      code == EPERM || code == EMLINK || code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS;
  return unsupported ? ENOTSUP : code;
}

int DiskFileSystem::RenameReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int DiskFileSystem::DeleteFile(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

namespace {

// An absolute path without empty, "." or ".." components: its own normal form.
bool AlreadyNormal(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find("//") != std::string::npos ||
      path.find("/./") != std::string::npos || path.find("/../") != std::string::npos) {
    return false;
  }
  return !path.ends_with("/.") && !path.ends_with("/..");
}

}  // namespace

std::string DiskFileSystem::AbsolutePath(const std::string& path) {
  if (AlreadyNormal(path)) {
    return path;  // the common case, without building a path object: a move takes two
  }
  fs::path p = path.empty() ? fs::path(".") : fs::path(path);
  std::error_code ec;
  fs::path abs = fs::absolute(p, ec);
  if (ec) {
    abs = p;
  }
  std::string out = abs.lexically_normal().string();
  // lexically_normal keeps a trailing separator for "dir/" and gives "dir/" for "dir/.".
  return out;
}

std::string DiskFileSystem::CanonicalDir(const std::string& dir) {
  std::error_code ec;
  fs::path canon = fs::weakly_canonical(fs::path(AbsolutePath(dir)), ec);
  std::string out = ec ? AbsolutePath(dir) : canon.string();
  if (out.empty() || out.back() != '/') {
    out += '/';
  }
  return out;
}

std::string ExecutableDir() {
  std::string exe;
#if defined(__APPLE__)
  char buf[PATH_MAX];
  uint32_t size = sizeof buf;
  if (_NSGetExecutablePath(buf, &size) == 0) {
    exe = buf;
  }
#else
  std::error_code ec;
  exe = fs::read_symlink("/proc/self/exe", ec).string();
#endif
  std::error_code ec2;
  fs::path p = fs::canonical(fs::path(exe), ec2);
  std::string dir = (ec2 ? fs::path(exe) : p).parent_path().string();
  if (dir.empty() || dir.back() != '/') {
    dir += '/';
  }
  return dir;
}

bool DiskFileSystem::DirWritable(const std::string& dir) {
  return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

namespace {

// The directory an XDG variable names when it is absolute, else `fallback` under the home
// directory; empty when neither is known.
std::string XdgDir(const char* variable, const char* fallback) {
  const char* xdg = std::getenv(variable);
  if (xdg != nullptr && xdg[0] == '/') {
    std::string dir = xdg;
    return dir.back() == '/' ? dir : dir + '/';
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    std::string dir = home;
    return (dir.back() == '/' ? dir : dir + '/') + fallback;
  }
  return "";
}

}  // namespace

std::string UserDataDir() { return XdgDir("XDG_DATA_HOME", ".local/share/"); }

std::string UserConfigDir() { return XdgDir("XDG_CONFIG_HOME", ".config/"); }

bool FilesBesideTheProgramByHabit() { return false; }

std::string DiskFileSystem::CurrentDir() {
  std::error_code ec;
  std::string dir = fs::current_path(ec).string();
  if (dir.empty() || dir.back() != '/') {
    dir += '/';
  }
  return dir;
}

namespace {

std::optional<FileId> IdentityBy(int (*stat_call)(const char*, struct stat*),
                                 const std::string& path) {
  struct stat st {};
  if (stat_call(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileId> DiskFileSystem::IdentityOf(const std::string& path) {
  return IdentityBy(::stat, path);
}

std::optional<FileId> DiskFileSystem::EntryIdentityOf(const std::string& path) {
  return IdentityBy(::lstat, path);
}

std::optional<std::time_t> DiskFileSystem::ModifiedTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return st.st_mtime;
}

int DiskFileSystem::TouchNow(const std::string& path) {
  return ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

void DiskFileSystem::SyncDirectory(const std::string& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

namespace {

// An open regular file of the disk.
class DiskFile final : public OpenFile {
 public:
  DiskFile(int fd, const struct stat& st) : fd_(fd) { Take(st); }
  // A file opened without a look-up: its attributes are looked up when first asked.
  explicit DiskFile(int fd) : fd_(fd) {}
  ~DiskFile() override {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  int Read(void* buffer, std::size_t count, std::size_t& got) override {
    return ReadFrom(-1, buffer, count, got);
  }
  // One call where a seek and a read took two.
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& got) override {
    return ReadFrom(static_cast<off_t>(offset), buffer, count, got);
  }

  // Reads at `at`, or where the file stands when it is negative.
  int ReadFrom(off_t at, void* buffer, std::size_t count, std::size_t& got) {
    auto* p = static_cast<char*>(buffer);
    got = 0;
    while (got < count) {
      const ssize_t n = at < 0 ? ::read(fd_, p + got, count - got)
                               : ::pread(fd_, p + got, count - got,
                                         at + static_cast<off_t>(got));
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        // A file opened for reading keeps O_NONBLOCK, which regular files ignore; a file system
        // that heeds it anyway is read without it from then on. A FIFO put in the place of a
        // listed file is refused as the open refuses one.
        const int code = errno;
        if (code == EAGAIN || code == EWOULDBLOCK) {
          if (!Regular()) {
            return EINVAL;
          }
          if (ClearNonBlocking()) {
            continue;
          }
        }
        return code;
      }
      if (n == 0) {
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int Write(const void* buffer, std::size_t count) override {
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::write(fd_, p + done, count - done);
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        return errno;
      }
      if (n == 0) {
        return ENOSPC;
      }
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  int Size(std::uint64_t& size) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
      return errno;
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
  }

  int Seek(std::uint64_t offset) override {
    return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0 ? errno : 0;
  }

  int Sync() override { return ::fsync(fd_) != 0 ? errno : 0; }
  int fd() const { return fd_; }

  int Close() override {
    if (fd_ < 0) {
      return 0;
    }
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) != 0 && errno != EINTR ? errno : 0;
  }

  bool ReadOnlyAttribute() const override {
    LookUp();
    return read_only_;
  }

  std::uint64_t SizeAtOpen() override { return size_; }

 private:
  bool ClearNonBlocking() {
    const int flags = ::fcntl(fd_, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0 &&
           ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }

  void Take(const struct stat& st) const {
    regular_ = S_ISREG(st.st_mode);
    read_only_ = (st.st_mode & S_IWUSR) == 0;
    size_ = static_cast<std::uint64_t>(st.st_size);
    looked_up_ = true;
  }
  void LookUp() const {
    struct stat st {};
    if (!looked_up_ && ::fstat(fd_, &st) == 0) {
      Take(st);
    }
  }
  bool Regular() const {
    LookUp();
    return regular_;
  }

  int fd_;
  mutable bool regular_ = true;
  mutable bool read_only_ = false;
  mutable std::uint64_t size_ = 0;  // 0 until looked up
  mutable bool looked_up_ = false;
};

}  // namespace

// Linux flushes a whole file system in one call: its journal commits once for all the files
// instead of once for each. It reports a write error of any file there since the file was
// opened, so an error here is a reason to flush each file on its own.
int DiskFileSystem::SyncFiles(const std::vector<OpenFile*>& files) {
#if defined(__linux__)
  std::vector<dev_t> done;
  for (OpenFile* file : files) {
    const int fd = static_cast<DiskFile*>(file)->fd();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      return errno;
    }
    if (std::find(done.begin(), done.end(), st.st_dev) == done.end()) {
      if (::syncfs(fd) != 0) {
        return errno;
      }
      done.push_back(st.st_dev);
    }
  }
  return 0;
#else
  return SyncEachFile(files);
#endif
}

int DiskFileSystem::Open(const std::string& path, OpenMode mode, LinkRule links,
                         std::unique_ptr<OpenFile>& file) {
  file.reset();
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead:
    case OpenMode::kReadListed:
      flags |= O_RDONLY;
      break;
    case OpenMode::kReadWrite:
      flags |= O_RDWR;
      break;
    case OpenMode::kCreate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case OpenMode::kCreateExclusive:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case OpenMode::kAppend:
      flags |= O_WRONLY | O_APPEND;
      break;
  }
  if (links == LinkRule::kRefuse) {
    flags |= O_NOFOLLOW;
  }
  // Without O_NONBLOCK, opening a FIFO waits for a writer or reader that may never come, and no
  // stop request could end that wait. Only regular files are kept open. Regular files ignore
  // the flag, so a file opened for reading keeps it, which saves two calls per image; a file
  // opened for writing is written in the blocking way all the same.
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return errno;
  }
  if (mode == OpenMode::kReadListed) {
    // The listing said a regular file; O_NONBLOCK keeps a FIFO put in its place from waiting.
    file = std::make_unique<DiskFile>(fd);
    return 0;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int code = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return code;
  }
  if (mode != OpenMode::kRead) {
    ::fcntl(fd, F_SETFL, flags & O_APPEND);  // the only status flag kept: O_NONBLOCK goes
  }
  file = std::make_unique<DiskFile>(fd, st);
  return 0;
}

int DiskFileSystem::MakeDirectories(const std::string& dir) {
  if (IsDirectory(dir)) {
    return 0;  // the common case, in one look-up
  }
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
  }
  std::error_code ec;
  fs::create_directories(path, ec);
  std::error_code status_ec;
  if (fs::is_directory(path, status_ec)) {
    return 0;
  }
  return ec ? ec.value() : ENOTDIR;
}

int DiskFileSystem::RemoveDirectory(const std::string& dir) {
  return ::rmdir(dir.c_str()) == 0 ? 0 : errno;
}

bool DiskFileSystem::IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DiskFileSystem::EntryExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

FileSystem& TheDisk() {
  static DiskFileSystem disk;
  return disk;
}

}  // namespace kelvap
