/*
 * Maps each kind of change to the fixed word that names it in the reports.
 */
#include "run/report_sink.hpp"

namespace kelvap {

std::string_view ActionName(ActionKind kind) {
  switch (kind) {
    case ActionKind::kRename:
      return "rename";
    case ActionKind::kRepairHeader:
      return "repair_header";
    case ActionKind::kResize:
      return "resize";
    case ActionKind::kPatch:
      return "patch";
    case ActionKind::kSortMove:
      return "sort_move";
    case ActionKind::kDuplicateMove:
      return "duplicate_move";
    case ActionKind::kBackup:
      return "backup";
    case ActionKind::kMissingList:
      return "missing_list";
  }
  // Reached only for a value outside the named kinds, which then gets an empty name.
  return "";
}

}  // namespace kelvap
