#pragma once
// The steps of the pipeline that look an image up and change it on disk: checksums and lookup,
// resize, IPS patch, header repair, rename, sort, duplicate move, companion files. Resize and
// patch decide for themselves, as they go, whether they apply; the others do what the image's
// plan (run/image_decisions.hpp) asks.

#include "run/run_state.hpp"

namespace kelvap {

// Resize and patch return true when they rewrote the image: the pipeline then looks it up again.
[[nodiscard]] bool ResizeStep(RunState& rs, ImageWork& w);
[[nodiscard]] bool PatchStep(RunState& rs, ImageWork& w);
// Whether a repair may wait for the end of the run's batch of rewrites (run/rewrite_batch.hpp):
// only when nothing else of the image follows it that needs its new content in place.
enum class RepairWait { kNo, kForBatch };
void RepairStep(RunState& rs, ImageWork& w, RepairWait wait);
inline void RepairStep(RunState& rs, ImageWork& w) { RepairStep(rs, w, RepairWait::kNo); }
void RenameStep(RunState& rs, ImageWork& w);
void SortStep(RunState& rs, ImageWork& w);
// A second copy goes into the duplicates directory, `renamed` to its database name.
void DuplicateStep(RunState& rs, ImageWork& w, bool renamed);
void CompanionStep(RunState& rs, const ImageWork& w);

}  // namespace kelvap
