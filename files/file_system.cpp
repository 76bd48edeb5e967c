/*
 * Keeps the active file system in a function-local static that starts as the disk.
 * ScopedFileSystem swaps it and puts the previous one back, so scopes must end in reverse order.
 */
#include "files/file_system.hpp"

namespace kelvap {

namespace {

FileSystem*& Active() {
  static FileSystem* active = &TheDisk();
  return active;
}

}  // namespace

FileSystem& ActiveFileSystem() { return *Active(); }

int FileSystem::SyncEachFile(const std::vector<OpenFile*>& files) {
  for (OpenFile* file : files) {
    // Stops at the first failed flush; files after it are not flushed.
    if (const int code = file->Sync(); code != 0) {
      return code;
    }
  }
  return 0;
}

ScopedFileSystem::ScopedFileSystem(FileSystem& fs) : previous_(Active()) { Active() = &fs; }

ScopedFileSystem::~ScopedFileSystem() { Active() = previous_; }
}  // namespace kelvap
