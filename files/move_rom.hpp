#pragma once
// The one operation that renames or moves an image or backup file, and the renaming of an
// image's companion files (save states, patches).

#include <functional>
#include <string>

#include "files/canonical_dirs.hpp"

namespace kelvap {

struct MoveEnv {
  std::string start_dir;       // relative destinations are taken against it; ends in a separator
  std::string current_dir;     // where the source lies; ends in a separator
  std::string duplicates_dir;  // DIR_DUPLICATES
  // Image checksum text of a file (empty when it cannot be read).
  std::function<std::string(const std::string& path)> image_crc;
  // Receives one line for each failed move, naming the files and the reason.
  std::function<void(const std::string& line)> report;
  // Cleared when the image is diverted into the duplicates directory.
  bool mark_seen = true;
  // After a move: the file's path at its destination (numbered, toggled or diverted).
  std::string moved_to;
  // The run's resolved directories; without them each move resolves its own.
  CanonicalDirs* dirs = nullptr;
};

// Moves `src` (relative to env.current_dir) to `dst`: a directory ending in a separator (the
// file keeps its name) or a directory and a new name; a relative `dst` is taken against
// env.start_dir. Missing directories are created. No existing file is ever replaced: a taken
// name is numbered (".ne1" ... ".ne9", ".n10" ...). With `crc`, a destination holding the same
// image diverts the file into the duplicates directory, and one holding another image makes the
// region text `tag` toggle in the name (without `tag`: refused). Across file systems the file
// is copied to a temporary file, flushed, checked, renamed into place, and only then is the
// source deleted. The moved file gets the current time.
// Returns 0 moved; -1 source and destination are the same file (nothing done, except that a
// change of letter case alone is carried out and gives 0); 1 the destination directory cannot
// be created or the name is held by another image; else the system's error code (the source
// stays where it was, also when a copy finds a full disk). Failures above 0 are reported.
[[nodiscard]] int MoveRom(MoveEnv& env, const std::string& src, const std::string& dst,
                          const std::string& crc, const std::string& tag);

// Renames every normal file in `dir` whose name is the base name of `rom_file` (without its
// extension) followed by a period and any extension, to `new_base` with that file's own last
// extension. Failures, taken names included, are passed over file by file.
void RenameCompanions(const std::string& rom_file, const std::string& new_base,
                      const std::string& dir);

// The name `name` numbered for the n-th attempt: the last character replaced by n for n up to
// 9, the last two by n from 10 on.
[[nodiscard]] std::string NumberedName(const std::string& name, int n);

}  // namespace kelvap
