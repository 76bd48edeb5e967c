#include "files/file_system.hpp"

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
}  // namespace kelvap
