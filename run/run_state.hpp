#pragma once
// Run-wide state owned by the driver.

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "database/nes_database.hpp"
#include "files/canonical_dirs.hpp"
#include "files/file_system.hpp"
#include "files/path_list.hpp"
#include "run/counters.hpp"
#include "run/image_work.hpp"
#include "run/output.hpp"
#include "run/run_config.hpp"
#include "run/screen.hpp"

namespace kelvap {

class JournalingFileSystem;
class RewriteBatch;

// A path of the command line and its entries in the path list, to tell when it held no image.
struct NamedPath {
  std::string arg;
  int first = 0;  // entries first .. end - 1, counted from 1; none when equal
  int end = 0;
  int images = 0;
  bool skipped = false;  // an entry was passed over (the duplicates or backup directory)
};

// What changes while the run goes: the database's seen marks, the path list (the repair
// directory is appended to it), the entry in hand, counters and output. The run reaches the
// disk through `fs` and the terminal through `out`; a test hands it a MemoryFileSystem and a
// RecordingScreen.
struct RunState {
  RunState(const RunConfig& config, FileSystem& file_system, Screen& screen)
      : cfg(config), fs(file_system), out(config, screen) {}
  const RunConfig& cfg;
  FileSystem& fs;
  Database db;
  PathArray PathList;
  std::string CurDir;  // absolute, ends in the separator
  std::string CurPattern;
  bool AbortRequested = false;
  std::time_t StartTime = 0;
  RunOutput out;
  bool RepairDirQueued = false;
  std::set<std::string> LeftoversReported;  // directories whose leftovers were shown
  CanonicalDirs dirs;                       // every directory the run resolved, resolved once
  Counters counters;
  std::set<std::string> SortDirs;  // every directory an image was sorted into, for the summary
  bool Preview = false;            // --dry-run: the summary says what would be done
  // The journal of a run on the disk, told the content of each image read whole.
  JournalingFileSystem* journaling = nullptr;
  std::vector<NamedPath> NamedPaths;
  int EntriesDone = 0;  // path entries processed to their end
  // Rewrites made in batches (run/rewrite_batch.hpp), while the pass keeps one open; without
  // it each rewrite is made whole at once.
  RewriteBatch* rewrites = nullptr;
};

}  // namespace kelvap
