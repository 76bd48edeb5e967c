#pragma once
// Rewrites of images made in batches: the new content of each image is written, then the new
// contents of the batch are flushed to disk together (one flush of the file system where the
// system has one, instead of one per image), then each is put in place, in the order of the
// images. Until its new content is on the disk, an image's old content stays whole under its
// name. The run's output is held meanwhile, so that what each change prints stays where it
// would have been printed without the batch.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "rom/image_rewrite.hpp"

namespace kelvap {

struct RunState;

class RewriteBatch {
 public:
  // A few dozen images, or a second of work, whichever comes first.
  static constexpr std::size_t kMaxImages = 32;
  static constexpr std::chrono::milliseconds kMaxWait{1000};

  // Open for the run from here: rs.rewrites.
  explicit RewriteBatch(RunState& rs);
  // Rewrites still waiting are dropped: their temporary files are removed, the images untouched.
  ~RewriteBatch();
  RewriteBatch(const RewriteBatch&) = delete;
  RewriteBatch& operator=(const RewriteBatch&) = delete;

  // Takes a rewrite whose new content waits; `place` runs in its turn among the held output,
  // once the new content is flushed, and puts it in place (PendingRewrite::Place).
  void Add(std::unique_ptr<PendingRewrite> rewrite,
           std::function<void(PendingRewrite&)> place);
  // The batch is full or has waited long enough.
  [[nodiscard]] bool Due() const;
  // Flushes the waiting new contents together, then delivers the held output, putting each in
  // place in its turn. A failure of one (FatalIoError) ends it there: the rewrites after it are
  // dropped, their images untouched.
  void Complete();
  // The same when the run is ending on an error already: a second error is not told.
  void CompleteQuietly() noexcept;

 private:
  RunState& rs_;
  std::vector<std::unique_ptr<PendingRewrite>> waiting_;
  std::chrono::steady_clock::time_point started_;
};

// Completes the run's open batch, if any: before a change that does not wait for it.
void CompleteRewrites(RunState& rs);

}  // namespace kelvap
