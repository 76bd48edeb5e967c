/*
 * Finds leftovers in one directory listing: temporary files named ".kelvap-" then anything then
 * ".tmp", and ".bak" files that hold an image while no other file there has them as its backup
 * name. LeftoverLines picks these out and sorts them by file name, and ReportLeftovers gives it a
 * header check and prints its lines once per directory per run.
 */
#include "run/leftovers.hpp"

#include <algorithm>
#include <utility>

#include "naming/name_conversion.hpp"
#include "naming/printable_text.hpp"
#include "rom/image_rewrite.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsTempFile(const std::string& name) {
  // rfind from position 0 tests for a prefix: ".kelvap-ab12cd.tmp" matches, "kelvap.tmp" does not.
  return name.rfind(".kelvap-", 0) == 0 && EndsWith(name, ".tmp");
}

// A backup whose image is still there (its name in any letter case) is an ordinary backup.
bool HasItsImage(const std::vector<DirEntry>& entries, const std::string& backup) {
  const std::string lower = LowerAscii(backup);
  return std::any_of(entries.begin(), entries.end(), [&](const DirEntry& entry) {
    // The entry itself is skipped, and the comparison ignores ASCII case, so "Kept.BAK" is matched
    // by a file whose backup name lowers to "kept.bak".
    return !entry.is_dir && entry.name != backup && LowerAscii(BackupName(entry.name)) == lower;
  });
}

}  // namespace

std::vector<std::string> LeftoverLines(
    const std::vector<DirEntry>& entries,
    const std::function<bool(const std::string& name)>& holds_image) {
  // Only the few leftovers are put in name order, never the whole listing.
  std::vector<std::pair<std::string, std::string>> found;  // name, line
  for (const DirEntry& entry : entries) {
    // Directories and entries flagged as system are never reported.
    if (entry.is_dir || entry.system) {
      continue;
    }
    // The cheap name checks come first, so holds_image, which reads a header from disk, runs only
    // for ".bak" files with no image beside them.
    if (IsTempFile(entry.name)) {
      found.emplace_back(
          entry.name, "Leftover of an interrupted run, not deleted: " + PrintableText(entry.name));
    } else if (EndsWith(LowerAscii(entry.name), ".bak") && !HasItsImage(entries, entry.name) &&
               holds_image(entry.name)) {
      found.emplace_back(entry.name,
                         "Backup without its image, not deleted: " + PrintableText(entry.name));
    }
  }
  // Pairs sort by name first, in byte order, so the lines come out ordered by file name.
  std::sort(found.begin(), found.end());
  std::vector<std::string> lines;
  for (auto& [name, line] : found) {
    lines.push_back(std::move(line));
  }
  return lines;
}

void ReportLeftovers(RunState& rs, const std::vector<DirEntry>& entries) {
  // insert fails for a directory already reported in this run, which keeps its leftovers from
  // being shown twice.
  if (!rs.LeftoversReported.insert(rs.dirs.Of(rs.CurDir)).second) {
    return;
  }
  const auto holds_image = [&rs](const std::string& name) {
    TNesHdr hdr;
    // A file counts as an image only when its header can be read and is iNES.
    return ReadHeader(hdr, rs.CurDir + name) && hdr.IsINes();
  };
  for (const std::string& line : LeftoverLines(entries, holds_image)) {
    rs.out.Line(line);
  }
}

}  // namespace kelvap
