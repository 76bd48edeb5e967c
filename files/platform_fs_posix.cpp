/*
 * Implements the platform's path and file queries with POSIX calls and std::filesystem. It lists
 * directories with their kinds, reads and clears the owner write bit, renames without replacing,
 * makes hard links, identifies files by device and inode, and builds absolute, canonical and user
 * directories. Operations return 0 or an errno value, and queries return nullopt when stat fails.
 * RenameNoReplace depends on HardLink folding every "no hard links here" error into ENOTSUP, which
 * is how it picks its last fallback.
 */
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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "files/platform_fs.hpp"

namespace kelvap {

namespace fs = std::filesystem;

char PathSeparator() { return '/'; }

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

// An empty dir means the current directory. error receives opendir's errno, or 0, and a directory
// that cannot be opened gives an empty list. Names starting with '.' count as hidden.
std::vector<DirEntry> ListDirectory(const std::string& dir, int* error) {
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
    // A link's d_type says nothing about its target, so links and unknown types fall through to
    // stat. A link to a directory is therefore listed as a directory.
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK) {
      entry.is_dir = e->d_type == DT_DIR;
      // Anything that is neither a directory nor a regular file, such as a FIFO, socket or device,
      // is marked system.
      entry.system = !entry.is_dir && e->d_type != DT_REG;
      known = true;
    }
#endif
    if (!known) {
      struct stat st {};
      // A '/' is added only when dir lacks one: "/r" and "/r/" both give "/r/a" for "a".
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

// lstat makes a link report its own mode. Only the owner write bit decides, and a missing entry
// gives nullopt.
std::optional<bool> IsReadOnly(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return (st.st_mode & S_IWUSR) == 0;
}

bool ClearReadOnly(const std::string& path) {
  struct stat st {};
  // chmod follows links: a link in the collection must not change a file elsewhere.
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
    return false;
  }
  // The 07777 mask keeps the permission, set-id and sticky bits and drops the file type bits. For
  // example, 02460 becomes 02660.
  return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  // The flag asks the kernel to refuse an existing target, so EEXIST and other real errors come
  // back at once. EINVAL and ENOSYS mean the kernel or file system lacks the call, and the
  // fallbacks below take over.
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
    // After the link both names exist, and unlinking the source completes the move. If that fails,
    // the new name is removed again so the file stays only at from.
    if (::unlink(from.c_str()) != 0) {
      code = errno;
      ::unlink(to.c_str());
      return code;
    }
    return 0;
  }
  // ENOTSUP here is HardLink's summary of every error meaning hard links are unsupported.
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

int HardLink(const std::string& from, const std::string& to) {
  // The link is made to the entry itself, a symbolic link included, as a rename would move it.
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
    return 0;
  }
  const int code = errno;
  // These codes are folded into ENOTSUP so that RenameNoReplace picks its next fallback. EEXIST,
  // ENOENT and the like pass through unchanged.
  const bool unsupported =
      code == EPERM || code == EMLINK || code == ENOTSUP || code == EOPNOTSUPP || code == ENOSYS;
  return unsupported ? ENOTSUP : code;
}

int RenameReplacing(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

// An empty path means the current directory. If fs::absolute fails, the path is normalized as
// given. Links are not resolved, so "x/../a.nes" becomes the current directory plus "a.nes".
std::string AbsolutePath(const std::string& path) {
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

std::string CanonicalDir(const std::string& dir) {
  std::error_code ec;
  // weakly_canonical resolves links in the part that exists and handles the rest lexically. On
  // error the lexical absolute path is used, and either result gets a trailing '/'.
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
  // On macOS the loader reports the executable's path. Elsewhere it is read from the
  // /proc/self/exe link, and canonical then resolves any links, falling back to the path as read.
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

// Creating or renaming entries needs both write and search permission on the directory, hence W_OK
// and X_OK.
bool DirWritable(const std::string& dir) { return ::access(dir.c_str(), W_OK | X_OK) == 0; }

std::string UserDataDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only absolute values are accepted, so a relative XDG_DATA_HOME or HOME is ignored. Either
  // result ends in '/'.
  if (xdg != nullptr && xdg[0] == '/') {
    std::string dir = xdg;
    return dir.back() == '/' ? dir : dir + '/';
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    std::string dir = home;
    return (dir.back() == '/' ? dir : dir + '/') + ".local/share/";
  }
  return "";
}

std::string CurrentDir() {
  std::error_code ec;
  std::string dir = fs::current_path(ec).string();
  if (dir.empty() || dir.back() != '/') {
    dir += '/';
  }
  return dir;
}

int ChangeDir(const std::string& dir) { return ::chdir(dir.c_str()) == 0 ? 0 : errno; }

namespace {

std::optional<FileId> IdentityBy(int (*stat_call)(const char*, struct stat*),
                                 const std::string& path) {
  struct stat st {};
  if (stat_call(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  // Device and inode together identify a file, so two hard-linked names give equal FileIds.
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

std::optional<FileId> IdentityOf(const std::string& path) { return IdentityBy(::stat, path); }

// lstat gives the identity of a link itself rather than of its target.
std::optional<FileId> EntryIdentityOf(const std::string& path) { return IdentityBy(::lstat, path); }

std::optional<std::time_t> ModifiedTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return std::nullopt;
  }
  return st.st_mtime;
}

int TouchNow(const std::string& path) {
  // Null times set both the access and modification times to now. AT_SYMLINK_NOFOLLOW touches a
  // link itself.
  return ::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

void SyncDirectory(const std::string& dir) {
  // fsync on the directory flushes its entries, such as names created or renamed in it. Open and
  // fsync errors are ignored, and an empty dir means the current directory.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace kelvap
