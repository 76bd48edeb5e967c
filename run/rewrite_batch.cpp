#include "run/rewrite_batch.hpp"

#include "run/run_state.hpp"

namespace kelvap {

RewriteBatch::RewriteBatch(RunState& rs) : rs_(rs) { rs_.rewrites = this; }

RewriteBatch::~RewriteBatch() { rs_.rewrites = nullptr; }

void RewriteBatch::Add(std::unique_ptr<PendingRewrite> rewrite,
                       std::function<void(PendingRewrite&)> place) {
  if (waiting_.empty()) {
    started_ = std::chrono::steady_clock::now();
  }
  PendingRewrite& waiting = *rewrite;
  waiting_.push_back(std::move(rewrite));
  rs_.out.Hold();
  rs_.out.InTurn([&waiting, place = std::move(place)] { place(waiting); });
}

bool RewriteBatch::Due() const {
  return !waiting_.empty() && (waiting_.size() >= kMaxImages ||
                               std::chrono::steady_clock::now() - started_ >= kMaxWait);
}

void RewriteBatch::Complete() {
  // Taken out first: the steps that put them in place may start a batch of their own.
  const std::vector<std::unique_ptr<PendingRewrite>> waiting = std::move(waiting_);
  waiting_.clear();
  if (!waiting.empty()) {
    std::vector<PendingRewrite*> all;
    for (const auto& rewrite : waiting) {
      all.push_back(rewrite.get());
    }
    FlushTogether(all);
  }
  if (rs_.out.Holding()) {
    rs_.out.Release();
  }
}

void RewriteBatch::CompleteQuietly() noexcept {
  try {
    Complete();
  } catch (...) {
    // The run reports the error that ended it; the rewrites not put in place are dropped.
  }
}

void CompleteRewrites(RunState& rs) {
  if (rs.rewrites != nullptr) {
    rs.rewrites->Complete();
  }
}

}  // namespace kelvap
