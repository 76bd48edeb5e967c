#pragma once
// Changing an image inside a zip or 7z (repair, resize, IPS patch): every entry is decompressed and
// checked against its stored CRC before anything is written, the changed entry's bytes are put
// in, and the whole archive is written anew as a canonical zip by the image rewrite's crash-safe
// scheme (rom/image_rewrite.hpp): a temporary file flushed in full, the old archive kept under
// the backup name unless none is asked for, one replacing rename. A 7z becomes a canonical zip
// beside it, and its own name is let go of as an image's is when it gets a new name.

#include <functional>
#include <string>

#include "archives/archive_problem.hpp"
#include "rom/image_rewrite.hpp"

namespace kelvap {

// Changes the entry's bytes in place. False when there is nothing to change: the archive is then
// left as it is.
using EntryChange = std::function<bool(std::string& bytes)>;

struct ArchiveRewriteResult {
  // Done, nothing to do (the change had none), or RewriteImage's results (refused, or the
  // system's error of the open or a rename); nothing has changed unless it is done.
  FileResult result;
  ArchiveProblem problem = ArchiveProblem::kNone;  // when set, the archive was refused as it is
};

// Rewrites the zip `archive` with its entry `entry` (the exact stored name) changed by `change`.
// A damaged archive, a missing entry, or any entry that cannot be read whole and checked refuses
// the rewrite with the problem set and a refused result. Read and write errors throw FatalIoError
// as RewriteImage does, leaving the archive untouched.
// With `new_name`, the entry is stored under that name too (refused when another entry has it),
// and the archive is written anew even when `change` changes nothing.
[[nodiscard]] ArchiveRewriteResult RewriteZipEntry(const std::string& archive,
                                                   const std::string& entry,
                                                   const EntryChange& change, Backup backup,
                                                   const std::string& new_name = "");

// The same change of an entry of the 7z `archive`, written as the canonical zip `zip` in the
// same directory (never replacing a file there: EEXIST when it is taken); the 7z then becomes
// the backup, or goes without one (RewriteAs of rom/image_rewrite.hpp).
[[nodiscard]] ArchiveRewriteResult RewriteSevenZipEntry(const std::string& archive,
                                                        const std::string& zip,
                                                        const std::string& entry,
                                                        const EntryChange& change, Backup backup,
                                                        const std::string& new_name = "");

}  // namespace kelvap
