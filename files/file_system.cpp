#include "files/file_system.hpp"

#include "files/disk_file_system.hpp"
#include "files/platform_fs.hpp"

namespace kelvap {

namespace {

FileSystem*& Active() {
  static FileSystem* active = &TheDisk();
  return active;
}

}  // namespace

FileSystem& ActiveFileSystem() { return *Active(); }

ScopedFileSystem::ScopedFileSystem(FileSystem& fs) : previous_(Active()) { Active() = &fs; }

ScopedFileSystem::~ScopedFileSystem() { Active() = previous_; }

std::vector<DirEntry> ListDirectory(const std::string& dir, int* error) {
  return ActiveFileSystem().ListDirectory(dir, error);
}
std::optional<bool> IsReadOnly(const std::string& path) {
  return ActiveFileSystem().IsReadOnly(path);
}
bool ClearReadOnly(const std::string& path) { return ActiveFileSystem().ClearReadOnly(path); }
int RenameNoReplace(const std::string& from, const std::string& to) {
  return ActiveFileSystem().RenameNoReplace(from, to);
}
int HardLink(const std::string& from, const std::string& to) {
  return ActiveFileSystem().HardLink(from, to);
}
int RenameReplacing(const std::string& from, const std::string& to) {
  return ActiveFileSystem().RenameReplacing(from, to);
}
int DeleteFile(const std::string& path) { return ActiveFileSystem().DeleteFile(path); }
std::string CanonicalDir(const std::string& dir) { return ActiveFileSystem().CanonicalDir(dir); }
std::string AbsolutePath(const std::string& path) { return ActiveFileSystem().AbsolutePath(path); }
bool DirWritable(const std::string& dir) { return ActiveFileSystem().DirWritable(dir); }
std::string CurrentDir() { return ActiveFileSystem().CurrentDir(); }
std::optional<FileId> IdentityOf(const std::string& path) {
  return ActiveFileSystem().IdentityOf(path);
}
std::optional<FileId> EntryIdentityOf(const std::string& path) {
  return ActiveFileSystem().EntryIdentityOf(path);
}
std::optional<std::time_t> ModifiedTime(const std::string& path) {
  return ActiveFileSystem().ModifiedTime(path);
}
int TouchNow(const std::string& path) { return ActiveFileSystem().TouchNow(path); }
void SyncDirectory(const std::string& dir) { ActiveFileSystem().SyncDirectory(dir); }
int MakeDirectories(const std::string& dir) { return ActiveFileSystem().MakeDirectories(dir); }
int RemoveDirectory(const std::string& dir) { return ActiveFileSystem().RemoveDirectory(dir); }
bool IsDirectory(const std::string& path) { return ActiveFileSystem().IsDirectory(path); }
bool EntryExists(const std::string& path) { return ActiveFileSystem().EntryExists(path); }

}  // namespace kelvap
