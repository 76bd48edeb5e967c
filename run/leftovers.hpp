#pragma once
// Files that an interrupted run may leave in a directory: the temporary file of a rewrite or a
// copy, and a backup whose image is gone. They are reported when a run meets them, never
// deleted: they may hold the only copy of something, and only the user can tell.

#include <functional>
#include <string>
#include <vector>

#include "files/file_system.hpp"
#include "run/run_state.hpp"

namespace kelvap {

// One line for each leftover among `entries` (one directory's), in the order given.
// `holds_image` tells whether a file holds an image: a ".bak" file is a backup without its image
// only when it holds one and no other entry of the directory has it as its backup name.
[[nodiscard]] std::vector<std::string> LeftoverLines(
    const std::vector<DirEntry>& entries,
    const std::function<bool(const std::string& name)>& holds_image);

// Shows the leftovers among `entries`, the listing of the directory in hand, on the screen and
// in the output file, once per directory in a run.
void ReportLeftovers(RunState& rs, const std::vector<DirEntry>& entries);

}  // namespace kelvap
