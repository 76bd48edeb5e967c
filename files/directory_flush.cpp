/*
 * Defers directory syncs while a DirectoryFlushBatch is alive: g_open_batch points at the first,
 * outermost batch, and the free functions either note a directory with it or, without one, sync or
 * skip at once. Noted directories are synced by FlushAll at kMaxChanges notes, on request, or when
 * the outer batch is destroyed, which also clears the pointer.
 */
#include "files/directory_flush.hpp"

#include <algorithm>

#include "files/file_system.hpp"

namespace kelvap {

namespace {

DirectoryFlushBatch* g_open_batch = nullptr;

}  // namespace

DirectoryFlushBatch::DirectoryFlushBatch() {
  if (g_open_batch == nullptr) {
    g_open_batch = this;
    outer_ = true;
  }
}

DirectoryFlushBatch::~DirectoryFlushBatch() {
  if (!outer_) {
    return;
  }
  FlushAll();
  g_open_batch = nullptr;
}

void DirectoryFlushBatch::Note(const std::string& dir, bool move_target) {
  if (!move_target) {
    dirs_.insert(dir);
  } else if (std::find(move_targets_.begin(), move_targets_.end(), dir) == move_targets_.end()) {
    move_targets_.push_back(dir);
  }
  // Every note counts, repeats of one directory included: 64 notes of the same directory still
  // trigger a flush.
  ++changes_;
  if (changes_ >= kMaxChanges) {
    FlushAll();
  }
}

void DirectoryFlushBatch::FlushAll() {
  // Taken out first, so that nothing is walked while it changes.
  std::vector<std::string> targets = std::move(move_targets_);
  std::set<std::string> dirs = std::move(dirs_);
  move_targets_.clear();
  dirs_.clear();
  changes_ = 0;
  // A move's destination before its source: a file moved on again is flushed where it went last.
  for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
    ActiveFileSystem().SyncDirectory(*it);
    // A directory both moved into and rewritten is synced once, here.
    dirs.erase(*it);
  }
  for (const std::string& dir : dirs) {
    ActiveFileSystem().SyncDirectory(dir);
  }
}

void FlushDirectoryChange(const std::string& dir) {
  if (g_open_batch != nullptr) {
    g_open_batch->Note(dir, false);
  } else {
    ActiveFileSystem().SyncDirectory(dir);
  }
}

void NoteMoveInto(const std::string& dir) {
  if (g_open_batch != nullptr) {
    g_open_batch->Note(dir, true);
  }
}

void FlushNotedDirectories() {
  if (g_open_batch != nullptr) {
    g_open_batch->FlushAll();
  }
}

}  // namespace kelvap
