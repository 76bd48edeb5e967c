#include "run/leftovers.hpp"

#include <algorithm>

#include "naming/name_conversion.hpp"
#include "naming/printable_text.hpp"
#include "rom/image_rewrite.hpp"
#include "rom/ines_header.hpp"
#include "run/emit.hpp"

namespace kelvap {

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsTempFile(const std::string& name) {
  return name.rfind(".kelvap-", 0) == 0 && EndsWith(name, ".tmp");
}

// A backup whose image is still there (its name in any letter case) is an ordinary backup.
bool HasItsImage(const std::vector<DirEntry>& entries, const std::string& backup) {
  const std::string lower = LowerAscii(backup);
  return std::any_of(entries.begin(), entries.end(), [&](const DirEntry& entry) {
    return !entry.is_dir && entry.name != backup && LowerAscii(BackupName(entry.name)) == lower;
  });
}

}  // namespace

std::vector<std::string> LeftoverLines(
    const std::vector<DirEntry>& entries,
    const std::function<bool(const std::string& name)>& holds_image) {
  std::vector<std::string> lines;
  for (const DirEntry& entry : entries) {
    if (entry.is_dir || entry.system) {
      continue;
    }
    if (IsTempFile(entry.name)) {
      lines.push_back("Leftover of an interrupted run, not deleted: " + PrintableText(entry.name));
    } else if (EndsWith(LowerAscii(entry.name), ".bak") && !HasItsImage(entries, entry.name) &&
               holds_image(entry.name)) {
      lines.push_back("Backup without its image, not deleted: " + PrintableText(entry.name));
    }
  }
  return lines;
}

void ReportLeftovers(RunState& rs) {
  if (!rs.LeftoversReported.insert(CanonicalDir(rs.CurDir)).second) {
    return;
  }
  std::vector<DirEntry> entries = ListDirectory(rs.CurDir);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  const auto holds_image = [&rs](const std::string& name) {
    TNesHdr hdr;
    return ReadHeader(hdr, rs.CurDir + name) && hdr.IsINes();
  };
  for (const std::string& line : LeftoverLines(entries, holds_image)) {
    rs.out.Line(line);
  }
}

}  // namespace kelvap
