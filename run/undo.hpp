#pragma once
// "kelvap --history" and "kelvap --undo [N]": the journals of changing runs listed, and one run
// taken back from its journal (run/journal.hpp), itself journaled so that it can be taken back
// in turn, or run again to finish after a crash.

#include <string>

#include "run/journal.hpp"
#include "run/screen.hpp"

namespace kelvap {

// Lists the journals in `journal_dir`, the latest first and numbered from 1: when, where, what
// and how many changes. Returns 0.
int ShowHistory(Screen& screen, const std::string& journal_dir);

struct UndoRequest {
  std::string journal_dir;
  std::string which;     // "N" of --undo N; empty: the last run (or an undo cut short)
  bool preview = false;  // --dry-run: the active file system is an overlay, nothing journaled
  int keep = 20;         // journals kept
};

// Takes a run back: moves and renames reversed, a rewritten file given its backup's content
// (its new content kept, in turn, as the backup), new files kept in the undo's own directory
// beside its journal, directories the run made removed when empty. A file changed since the
// run is left as it is and named. When the last journal is an undo cut short, that undo is
// finished. Returns 0 when everything was taken back, 1 when something was left or nothing
// could be found to undo.
int RunUndo(Screen& screen, const UndoRequest& request);

}  // namespace kelvap
