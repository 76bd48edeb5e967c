#pragma once
// The steps of the pipeline that look an image up and change it on disk: checksums and lookup,
// resize, IPS patch, header repair, rename, sort, duplicate move, companion files.

#include "run/run_state.hpp"

namespace kelvap {

// Checksums of rs.CurFile and its record by image checksum (0 when unknown).
void ChecksumsAndLookup(RunState& rs, ImageWork& w);
void ResizeStep(RunState& rs, ImageWork& w);
void PatchStep(RunState& rs, ImageWork& w);
void RepairStep(RunState& rs, ImageWork& w);
void RenameStep(RunState& rs, ImageWork& w);
void SortStep(RunState& rs, ImageWork& w);
void DuplicateStep(RunState& rs, ImageWork& w);
void CompanionStep(RunState& rs, const ImageWork& w);

}  // namespace kelvap
