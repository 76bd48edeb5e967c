#pragma once
// Flushes of directories after their entries changed, held back while a run goes through a
// batch of images. A rewrite flushes its new content before the rename, so until the directory
// is flushed a crash can only bring back the old content, whole, under the same name; the
// directory is then flushed once for the batch instead of once for each image.

#include <set>
#include <string>
#include <vector>

namespace kelvap {

// Flushes the directory `dir` now, or, while a batch is open, at the batch's end.
void FlushDirectoryChange(const std::string& dir);
// Notes that a move put an entry into `dir`: an open batch flushes it at its end, before the
// directories of rewrites, so that a moved file has a name a crash keeps at every step (the
// source directory is not flushed for the move: at worst the file has both names). Without a
// batch nothing is flushed.
void NoteMoveInto(const std::string& dir);
// Flushes every directory the open batch has noted so far, each once; nothing without a batch.
void FlushNotedDirectories();

// The batch: from its making to its end (a return, a stop or a fatal error thrown through it),
// directory flushes wait. It flushes what it noted when it reaches kMaxChanges changes (so that
// a crash undoes a few dozen images at most), when FlushNotedDirectories is called, and at its
// end. One is open at a time; a second one joins the first.
class DirectoryFlushBatch {
 public:
  static constexpr int kMaxChanges = 64;

  DirectoryFlushBatch();
  ~DirectoryFlushBatch();
  DirectoryFlushBatch(const DirectoryFlushBatch&) = delete;
  DirectoryFlushBatch& operator=(const DirectoryFlushBatch&) = delete;

  void Note(const std::string& dir, bool move_target);
  void FlushAll();

 private:
  bool outer_ = false;  // the batch that flushes; an inner one leaves it to the outer
  std::vector<std::string> move_targets_;  // in the order first noted; flushed latest first
  std::set<std::string> dirs_;
  int changes_ = 0;
};

}  // namespace kelvap
