#pragma once
// The moves of a run: an image into its place (compared with an image already at its name) and
// a backup or second copy (numbered at a taken name); a failed move is reported with the names
// it had and its reason.

#include <string>

#include "files/canonical_dirs.hpp"
#include "files/move_rom.hpp"
#include "run/run_state.hpp"

namespace kelvap {

// Moves `src` to `dst` (as MoveRom takes them), numbering a taken name.
MoveResult MoveNumbering(RunState& rs, const std::string& src, const std::string& dst);

// Moves the image in hand to `dst`. At a name another file holds, the image there is compared
// with it: the same image makes the one in hand a second copy, which goes into the duplicates
// directory (and does not count as met); another image makes the region text toggle in the
// name, and where that name is held by another image too, the move is refused.
MoveResult MoveImage(RunState& rs, ImageWork& w, const std::string& dst);

// The line a failed move reports: "Unable to rename a.nes to b.nes in /dir/: reason" within one
// directory, else "Unable to move ...".
[[nodiscard]] std::string MoveFailureLine(CanonicalDirs& dirs, const MoveResult& result);

}  // namespace kelvap
