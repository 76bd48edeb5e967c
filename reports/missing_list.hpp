#pragma once
// The list of database images the collection lacks, written at the end of a "-missing" run.

#include <string>

#include "database/nes_database.hpp"
#include "settings/config.hpp"

namespace kelvap {

struct MissingOptions {
  bool full = true;
  bool by_country = false;
  bool force_new = false;
};

// Writes start_dir + FILE_MISSING. An earlier list there (unless force_new) narrows the new one;
// an earlier list that exists but cannot be read is kept and nothing is written. The new list
// is written beside the old one and then renamed over it, so the old list stays whole until
// the new one is complete. Returns an empty text on success, else the error message:
// "Cannot read <path>: <reason>" for an earlier list that cannot be read, "Cannot create
// <path>: <reason>" when the list cannot be written. A write error
// on the open new file throws FatalIoError (the unfinished new file is removed). `lines`, when
// given, receives the number of lines written.
[[nodiscard]] std::string WriteMissingList(Database& db, const Settings& settings,
                                           const std::string& start_dir,
                                           const MissingOptions& options, int* lines = nullptr);
// The list's text for the current Seen flags (lines with CR LF), without touching any file.
[[nodiscard]] std::string BuildMissingList(const Database& db, const Settings& settings,
                                           const MissingOptions& options);
// Sets Seen on every record the earlier list text does not name.
void MarkFromPreviousList(Database& db, const std::string& text);

}  // namespace kelvap
