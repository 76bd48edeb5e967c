// The list of database images the collection lacks.

#include "reports/missing_list.hpp"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

#include "database/tags.hpp"
#include "files/atomic_file.hpp"
#include "files/fatal_io_error.hpp"
#include "files/file_system.hpp"
#include "files/name_sort.hpp"
#include "files/replace_file.hpp"
#include "naming/name_conversion.hpp"
#include "naming/printable_text.hpp"
#include "reports/listing_line.hpp"

namespace kelvap {

namespace {

constexpr int kNameWidth = 41;
constexpr std::size_t kCodeAt = 65;  // characters 66 to 68 of a full line: the region code
constexpr std::size_t kCodeLength = 3;
constexpr std::size_t kCrcLength = 8;
constexpr char kContinuationMark = '\n';
// The mapper, flags and size columns of a record that knows no header, and what follows them
// on a full line: the region column and the checksum.
constexpr std::string_view kUnknownHeaderColumns = "   ? ????      ?      ?";
constexpr std::size_t kAfterHeaderColumns = 5 + kCrcLength;

// Kinds the settings leave out of the list and out of its total. A size fix names a faulty
// dump, never an image to collect.
bool Excluded(const TNesDbRec& rec, const TNesHdr& hdr, const Settings& settings) {
  const char hack = TagAt(hdr.Tags, Tag::kHack);
  return (TagAt(hdr.Tags, Tag::kTranslation) == '1' && !settings.SMTR) ||
         (TagAt(hdr.Tags, Tag::kPirate) == '1' && !settings.MISSING_PIRATE) ||
         ((hack == '1' || hack == '2') && !settings.MISSING_HACKED) ||
         (hack == '3' && !settings.SMGH) ||
         (TagAt(hdr.Tags, Tag::kBadDump) == '1' && !settings.MISSING_BAD) || rec.FixIndex > 0;
}

// The entry to sort for one missing record; with `by_country` its region code leads it. The
// list is read by people: a database name's control characters do not reach it.
std::string MissingEntry(const TNesDbRec& rec, const std::string& db_name, const TNesHdr& hdr,
                         const MissingOptions& options) {
  const std::string name = PrintableText(db_name);
  const ListingText text = FormatListingLine(name, hdr, Columns::kHeaderAndRegion, rec.ImageCrc,
                                             Status::kBlank, kNameWidth, SizeUnit::kKilobytes);
  std::string line = text.line;
  line.erase(0, 2);
  if (!rec.HeaderKnown) {
    line.replace(line.size() - kAfterHeaderColumns - kUnknownHeaderColumns.size(),
                 kUnknownHeaderColumns.size(), kUnknownHeaderColumns);
  }
  std::string code = line.substr(kCodeAt, kCodeLength);
  if (options.full) {
    if (options.by_country) {
      line.erase(kCodeAt, kCodeLength);
      line.insert(0, code);
    }
    // The continuation rides behind a mark that a printable name cannot hold, so the entries
    // sort as whole lines.
    return text.continuation.empty() ? line : line + kContinuationMark + text.continuation;
  }
  if (code == "J E") {
    code = "JE ";
  }
  line = name + " (" + TrimQuotes(code, false) + ") - " + rec.ImageCrc;
  return options.by_country ? code + line : line;
}

void AppendLine(std::string& text, const std::string& line) { text += line + "\r\n"; }

// The old list stays whole until the new one is: an interrupted run leaves it as it was.
// Returns 0, or the system's error code when the list could not be created.
int ReplaceFile(const std::string& path, const std::string& text) {
  AtomicFile file(path);
  if (const int error = file.Open(); error != 0) {
    return error;
  }
  file.Write(text);
  return file.Commit();
}

}  // namespace

void MarkFromPreviousList(Database& db, const std::string& text) {
  std::vector<bool> listed(static_cast<std::size_t>(db.DbCount()) + 1, false);
  // The list is a text file of our own: a 0x1A character ends it.
  for (std::string_view line :
       SplitTextLines(std::string_view(text).substr(0, text.find('\x1a')))) {
    while (!line.empty() && line.back() == ' ') {
      line.remove_suffix(1);
    }
    if (line.size() > kCrcLength) {
      line.remove_prefix(line.size() - kCrcLength);
    }
    listed[static_cast<std::size_t>(FindByImageCrc(db, line))] = true;
  }
  for (int r = 1; r <= db.DbCount(); ++r) {
    if (!listed[static_cast<std::size_t>(r)]) {
      db.Record(r).Seen = true;
    }
  }
}

std::string BuildMissingList(const Database& db, const Settings& settings,
                             const MissingOptions& options) {
  std::vector<std::string> entries;
  int excluded = 0;
  for (int r = 1; r <= db.DbCount(); ++r) {
    const TNesDbRec& rec = db.Record(r);
    std::string name;
    TNesHdr hdr;
    GetDbRecord(db, r, name, hdr);
    if (Excluded(rec, hdr, settings)) {
      ++excluded;
    } else if (!rec.Seen) {
      entries.push_back(MissingEntry(rec, ResolveOptionalText(name, false), hdr, options));
    }
  }
  const int count = static_cast<int>(entries.size());
  if (count > 0) {
    SortNames(entries, 0, count - 1, Extension::kCompared);
  }
  std::string text;
  for (std::string& line : entries) {
    if (options.by_country) {
      const std::string code = line.substr(0, kCodeLength);
      line.erase(0, kCodeLength);
      if (options.full) {
        line.insert(kCodeAt, code);
      }
    }
    std::string continuation;
    if (const std::size_t mark = line.find(kContinuationMark); mark != std::string::npos) {
      continuation = line.substr(mark + 1);
      line.resize(mark);
    }
    AppendLine(text, line);
    if (!continuation.empty()) {
      AppendLine(text, continuation);
    }
  }
  AppendLine(text, "");
  AppendLine(text, std::to_string(count) + " missing " + Plural("ROM", count) + " out of " +
                       std::to_string(db.DbCount() - excluded));
  return text;
}

std::string WriteMissingList(Database& db, const Settings& settings, const std::string& start_dir,
                             const MissingOptions& options, int* lines) {
  const std::string path = start_dir + settings.FILE_MISSING;
  if (!options.force_new) {
    const bool exists = ActiveFileSystem().EntryExists(path);
    std::string previous;
    const FileResult read = exists ? ReadWholeFile(path, previous) : FileResult::Ok();
    if (!read.ok()) {
      // Writing without the earlier list would list everything again and lose it.
      return "Cannot read " + path + ": " + SystemErrorText(read.code());
    }
    if (exists) {
      MarkFromPreviousList(db, previous);
    }
  }
  const std::string text = BuildMissingList(db, settings, options);
  if (const int error = ReplaceFile(path, text); error != 0) {
    return "Cannot create " + path + ": " + SystemErrorText(error);
  }
  if (lines != nullptr) {
    *lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  return {};
}

}  // namespace kelvap
