// The disk on Windows. Names are UTF-8 inside the program and UTF-16 at every system call (never
// the ANSI code page, which would mangle or skip names outside it); files are binary handles;
// Windows error codes become the error numbers the rest of the program compares against.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>

#include "files/disk_file_system.hpp"
#include "files/platform_fs.hpp"
#include "files/wide_text_win32.hpp"
#include "files/windows_error_win32.hpp"

namespace kelvap {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Longer absolute paths get the "\\?\" form, which lifts the old limit of 260 characters
// (directories are limited to 248).
constexpr std::size_t kLongPath = 240;

bool IsSlash(wchar_t c) { return c == L'\\' || c == L'/'; }
bool IsSlash(char c) { return c == '\\' || c == '/'; }

bool HasDrive(const std::string& path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

// The full form of a path, from the system: drive-relative forms, "/" and "." / ".." resolved.
std::wstring FullPathOf(const std::wstring& path) {
  const std::wstring in = path.empty() ? std::wstring(L".") : path;
  DWORD size = ::GetFullPathNameW(in.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return in;
  }
  std::wstring full(size, L'\0');
  size = ::GetFullPathNameW(in.c_str(), size, full.data(), nullptr);
  full.resize(size);
  return full;
}

// The name handed to the system for `path`.
std::wstring SystemPath(const std::string& path) {
  std::wstring wide = Widen(path.empty() ? std::string(".") : path);
  if (wide.size() < kLongPath || wide.rfind(L"\\\\?\\", 0) == 0) {
    return wide;
  }
  wide = FullPathOf(wide);
  if (wide.size() >= 2 && IsSlash(wide[0]) && IsSlash(wide[1])) {
    return L"\\\\?\\UNC\\" + wide.substr(2);  // \\server\share\...
  }
  return L"\\\\?\\" + wide;
}

// The usual form of a name the system gave in the "\\?\" form.
std::string UsualForm(std::wstring path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    path = L"\\\\" + path.substr(8);
  } else if (path.rfind(L"\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  return Narrow(path);
}

std::string WithSeparator(std::string dir) {
  if (dir.empty() || !IsSlash(dir.back())) {
    dir += '\\';
  }
  return dir;
}

DWORD AttributesOf(const std::string& path) {
  return ::GetFileAttributesW(SystemPath(path).c_str());
}

bool IsLinkAttribute(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// A handle that closes itself.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) {
      ::CloseHandle(handle_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Opens the entry itself (a link is not followed when `entry` is set), file or directory, for
// reading its information or, with `access`, its attributes.
HANDLE OpenEntry(const std::string& path, DWORD access, bool entry) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  if (entry) {
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  }
  return ::CreateFileW(SystemPath(path).c_str(), access, kShareAll, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

std::optional<FileId> IdentityBy(const std::string& path, bool entry) {
  Handle handle(OpenEntry(path, 0, entry));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) {
    return std::nullopt;
  }
  return FileId{info.dwVolumeSerialNumber,
                (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

char PathSeparator() { return '\\'; }

// A drive-relative path ("C:roms") counts too: it names its own drive and is never taken against
// another directory.
bool IsAbsolutePath(const std::string& path) {
  return HasDrive(path) || (!path.empty() && IsSlash(path[0]));
}

std::vector<DirEntry> DiskFileSystem::ListDirectory(const std::string& dir, int* error) {
  std::vector<DirEntry> entries;
  const std::string pattern = (dir.empty() ? std::string(".\\") : WithSeparator(dir)) + "*";
  WIN32_FIND_DATAW data{};
  const HANDLE find = ::FindFirstFileExW(SystemPath(pattern).c_str(), FindExInfoBasic, &data,
                                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    // An empty drive has no entry at all, not even "." and "..".
    if (error != nullptr) {
      *error = code == ERROR_FILE_NOT_FOUND ? 0 : ErrorNumberOf(code);
    }
    return entries;
  }
  if (error != nullptr) {
    *error = 0;
  }
  do {
    std::string name = Narrow(data.cFileName);
    if (name == "." || name == "..") {
      continue;
    }
    const DWORD attributes = data.dwFileAttributes;
    DirEntry entry;
    entry.name = std::move(name);
    entry.is_dir = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    entry.system = (attributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) != 0;
    entry.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                 (data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
                  data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
    entries.push_back(std::move(entry));
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return entries;
}

std::optional<bool> DiskFileSystem::IsReadOnly(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return std::nullopt;
  }
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool DiskFileSystem::ClearReadOnly(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  // A link in the collection must not change a file elsewhere.
  if (attributes == INVALID_FILE_ATTRIBUTES || IsLinkAttribute(attributes)) {
    return false;
  }
  DWORD cleared = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  if (cleared == 0) {
    cleared = FILE_ATTRIBUTE_NORMAL;
  }
  return ::SetFileAttributesW(SystemPath(path).c_str(), cleared) != 0;
}

int DiskFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING an existing name is refused (ERROR_ALREADY_EXISTS), and
  // without MOVEFILE_COPY_ALLOWED another volume is too (ERROR_NOT_SAME_DEVICE): the caller's
  // checked copy handles that, never the system's unchecked one.
  if (::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), 0)) {
    return 0;
  }
  return LastErrorNumber();
}

int DiskFileSystem::HardLink(const std::string& from, const std::string& to) {
  if (::CreateHardLinkW(SystemPath(to).c_str(), SystemPath(from).c_str(), nullptr)) {
    return 0;
  }
  const DWORD code = ::GetLastError();
  // FAT, exFAT and many network shares have no hard links.
  const bool unsupported = code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED ||
                           code == ERROR_TOO_MANY_LINKS || code == ERROR_NOT_SAME_DEVICE;
  return unsupported ? ENOTSUP : ErrorNumberOf(code);
}

int DiskFileSystem::RenameReplacing(const std::string& from, const std::string& to) {
  // One rename on the volume: the name passes to the new file in one step and never vanishes.
  if (::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  const int code = LastErrorNumber();
  return code == EACCES && IsDirectory(to) ? EISDIR : code;
}

int DiskFileSystem::DeleteFile(const std::string& path) {
  return ::DeleteFileW(SystemPath(path).c_str()) ? 0 : LastErrorNumber();
}

std::string DiskFileSystem::AbsolutePath(const std::string& path) {
  return Narrow(FullPathOf(Widen(path)));
}

std::string DiskFileSystem::CanonicalDir(const std::string& dir) {
  // The longest existing part is resolved by the system (links, letter case of its names);
  // the rest is appended as written.
  std::string absolute = AbsolutePath(dir);
  std::string rest;
  while (!absolute.empty()) {
    while (absolute.size() > 3 && IsSlash(absolute.back())) {
      absolute.pop_back();
    }
    Handle handle(OpenEntry(absolute, 0, false));
    if (handle.valid()) {
      const DWORD size = ::GetFinalPathNameByHandleW(handle.get(), nullptr, 0, 0);
      std::wstring final_path(size, L'\0');
      const DWORD got = ::GetFinalPathNameByHandleW(handle.get(), final_path.data(), size, 0);
      if (size != 0 && got != 0 && got < size) {
        final_path.resize(got);
        return WithSeparator(WithSeparator(UsualForm(final_path)) + rest);
      }
      break;
    }
    const std::size_t cut = absolute.find_last_of("\\/");
    if (cut == std::string::npos || cut + 1 >= absolute.size()) {
      break;
    }
    rest = absolute.substr(cut + 1) + (rest.empty() ? "" : "\\" + rest);
    absolute.resize(cut + 1);
  }
  return WithSeparator(AbsolutePath(dir));
}

std::string ExecutableDir() {
  std::wstring exe(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = ::GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
    if (got == 0) {
      return "";
    }
    if (got < exe.size()) {
      exe.resize(got);
      break;
    }
    exe.resize(exe.size() * 2);
  }
  const std::string path = UsualForm(exe);
  return path.substr(0, path.find_last_of("\\/") + 1);
}

bool DiskFileSystem::DirWritable(const std::string& dir) {
  // Opening the directory for adding a file asks its access rights without writing anything.
  Handle handle(OpenEntry(dir, FILE_ADD_FILE, false));
  return handle.valid() && (AttributesOf(dir) & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string UserConfigDir() { return UserDataDir(); }

bool FilesBesideTheProgramByHabit() { return true; }

std::string UserDataDir() {
  for (const wchar_t* name : {L"LOCALAPPDATA", L"APPDATA"}) {
    wchar_t buffer[32768];
    const DWORD size = ::GetEnvironmentVariableW(name, buffer, 32768);
    if (size == 0 || size >= 32768) {
      continue;
    }
    const std::string dir = Narrow(std::wstring_view(buffer, size));
    if (IsAbsolutePath(dir) && (HasDrive(dir) ? dir.size() > 2 && IsSlash(dir[2]) : true)) {
      return WithSeparator(dir);
    }
  }
  return "";
}

std::string DiskFileSystem::CurrentDir() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  std::wstring dir(size, L'\0');
  const DWORD got = ::GetCurrentDirectoryW(size, dir.data());
  dir.resize(got < size ? got : 0);
  return WithSeparator(UsualForm(dir));
}

std::optional<FileId> DiskFileSystem::IdentityOf(const std::string& path) {
  return IdentityBy(path, false);
}

std::optional<FileId> DiskFileSystem::EntryIdentityOf(const std::string& path) {
  return IdentityBy(path, true);
}

std::optional<std::time_t> DiskFileSystem::ModifiedTime(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(SystemPath(path).c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  // 100-nanosecond ticks since 1601 to seconds since 1970.
  constexpr std::uint64_t kEpochTicks = 116444736000000000ULL;
  if (ticks < kEpochTicks) {
    return 0;
  }
  return static_cast<std::time_t>((ticks - kEpochTicks) / 10000000ULL);
}

int DiskFileSystem::TouchNow(const std::string& path) {
  Handle handle(OpenEntry(path, FILE_WRITE_ATTRIBUTES, true));
  if (!handle.valid()) {
    return LastErrorNumber();
  }
  FILETIME now{};
  ::GetSystemTimeAsFileTime(&now);
  return ::SetFileTime(handle.get(), nullptr, nullptr, &now) ? 0 : LastErrorNumber();
}

// Windows has no flush of a directory's entries; NTFS keeps its own journal of them.
void DiskFileSystem::SyncDirectory(const std::string&) {}

// Windows has no flush of a whole file system for a program without administrator rights: each
// file is flushed on its own.
int DiskFileSystem::SyncFiles(const std::vector<OpenFile*>& files) { return SyncEachFile(files); }

namespace {

// An open regular file of the disk, always in binary: no byte (0x1A included) ends it early.
class DiskFile final : public OpenFile {
 public:
  DiskFile(HANDLE handle, const BY_HANDLE_FILE_INFORMATION& info)
      : handle_(handle),
        read_only_((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0),
        size_((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow) {}
  ~DiskFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
  }
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  int Read(void* buffer, std::size_t count, std::size_t& got) override {
    auto* p = static_cast<char*>(buffer);
    got = 0;
    while (got < count) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 30));
      DWORD n = 0;
      if (!::ReadFile(handle_, p + got, want, &n, nullptr)) {
        return LastErrorNumber();
      }
      if (n == 0) {
        break;
      }
      got += n;
    }
    return 0;
  }

  int Write(const void* buffer, std::size_t count) override {
    const auto* p = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
      DWORD n = 0;
      if (!::WriteFile(handle_, p + done, want, &n, nullptr)) {
        return LastErrorNumber();
      }
      if (n == 0) {
        return ENOSPC;
      }
      done += n;
    }
    return 0;
  }

  int Size(std::uint64_t& size) override {
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(handle_, &value)) {
      return LastErrorNumber();
    }
    size = static_cast<std::uint64_t>(value.QuadPart);
    return 0;
  }

  int Seek(std::uint64_t offset) override {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    return ::SetFilePointerEx(handle_, to, nullptr, FILE_BEGIN) ? 0 : LastErrorNumber();
  }

  int Sync() override { return ::FlushFileBuffers(handle_) ? 0 : LastErrorNumber(); }

  int Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) {
      return 0;
    }
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    return ::CloseHandle(handle) ? 0 : LastErrorNumber();
  }

  bool ReadOnlyAttribute() const override { return read_only_; }

  std::uint64_t SizeAtOpen() override { return size_; }

 private:
  HANDLE handle_;
  bool read_only_;
  std::uint64_t size_;
};

}  // namespace

int DiskFileSystem::Open(const std::string& path, OpenMode mode, LinkRule links,
                         std::unique_ptr<OpenFile>& file) {
  file.reset();
  const DWORD attributes = AttributesOf(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (links == LinkRule::kRefuse && IsLinkAttribute(attributes)) {
      return ELOOP;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return EISDIR;
    }
  }
  DWORD access = GENERIC_READ;
  DWORD creation = OPEN_EXISTING;
  switch (mode) {
    case OpenMode::kRead:
    case OpenMode::kReadListed:
      break;
    case OpenMode::kReadWrite:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    case OpenMode::kCreate:
      access = GENERIC_WRITE;
      creation = CREATE_ALWAYS;
      break;
    case OpenMode::kCreateExclusive:
      access = GENERIC_WRITE;
      creation = CREATE_NEW;
      break;
    case OpenMode::kAppend:
      access = FILE_APPEND_DATA | SYNCHRONIZE;
      break;
  }
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (links == LinkRule::kRefuse) {
    flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  }
  // Shared for deleting too, so that a file open here can still be renamed, as on POSIX.
  const HANDLE handle =
      ::CreateFileW(SystemPath(path).c_str(), access, kShareAll, nullptr, creation, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return LastErrorNumber();
  }
  // A device (NUL, CON, COM1, a pipe) is never an image.
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &info)) {
    ::CloseHandle(handle);
    return EINVAL;
  }
  if (links == LinkRule::kRefuse && IsLinkAttribute(info.dwFileAttributes)) {
    ::CloseHandle(handle);
    return ELOOP;
  }
  file = std::make_unique<DiskFile>(handle, info);
  return 0;
}

int DiskFileSystem::MakeDirectories(const std::string& dir) {
  if (IsDirectory(dir)) {
    return 0;  // the common case, in one look-up
  }
  std::string path = dir;
  while (path.size() > 1 && IsSlash(path.back()) && !(path.size() == 3 && HasDrive(path))) {
    path.pop_back();
  }
  const std::size_t cut = path.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) {
    const std::string parent = path.substr(0, cut + 1);
    const bool root = parent.size() <= 3 || (parent.size() > 2 && IsSlash(parent[0]) &&
                                             parent.find_first_of("\\/", 2) >= cut);
    if (!root) {
      if (const int code = MakeDirectories(parent); code != 0) {
        return code;
      }
    }
  }
  if (::CreateDirectoryW(SystemPath(path).c_str(), nullptr)) {
    return 0;
  }
  const int code = LastErrorNumber();
  if (IsDirectory(path)) {
    return 0;
  }
  return code == EEXIST ? ENOTDIR : code;
}

int DiskFileSystem::RemoveDirectory(const std::string& dir) {
  return ::RemoveDirectoryW(SystemPath(dir).c_str()) ? 0 : LastErrorNumber();
}

bool DiskFileSystem::IsDirectory(const std::string& path) {
  const DWORD attributes = AttributesOf(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DiskFileSystem::EntryExists(const std::string& path) {
  return AttributesOf(path) != INVALID_FILE_ATTRIBUTES;
}

FileSystem& TheDisk() {
  static DiskFileSystem disk;
  return disk;
}

}  // namespace kelvap
