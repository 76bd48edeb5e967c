/*
 * Builds the closing summary as a list of lines: counts of what was found, one line for each kind
 * of change with where it went, the missing list, then what failed and whether the run stopped. A
 * small Lines collector skips zero counts and words each change as done or as a preview would;
 * CommonDirectory shortens the sorted line to the directory its targets share.
 */
#include "run/summary_lines.hpp"

#include <string>
#include <utility>

#include "naming/name_conversion.hpp"

namespace kelvap {

namespace {

// Either separator counts, so paths of either platform style are trimmed the same way.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

class Lines {
 public:
  explicit Lines(Wording wording) : preview_(wording == Wording::kPreview) {}

  void Add(std::string line) { lines_.push_back(std::move(line)); }
  // "3 ROMs found in database", when the count is above 0.
  void Counted(int count, const char* word, const char* tail) {
    if (count > 0) {
      // `word` brings its own leading space: " ROM" with 3 gives "3 ROMs".
      Add(std::to_string(count) + Plural(word, count) + tail);
    }
  }
  // "3 ROMs repaired", or in a preview "3 ROMs would be repaired": a change the run made.
  void Changed(int count, const std::string& things, const std::string& done) {
    if (count > 0) {
      Add(std::to_string(count) + " " + things + Done(done));
    }
  }
  // " repaired", or " would be repaired".
  [[nodiscard]] std::string Done(const std::string& participle) const {
    // Only the text between count and participle differs between the two wordings.
    return (preview_ ? " would be " : " ") + participle;
  }
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  bool preview_;
  std::vector<std::string> lines_;
};

std::string Roms(int count) { return Plural("ROM", count); }

// A single directory is named in full; several get their count and, if any, the directory they
// share, e.g. "sorted into 3 directories under /c/sorted/".
std::string SortedLine(const std::set<std::string>& dirs) {
  if (dirs.size() == 1) {
    return "sorted into " + *dirs.begin();
  }
  const std::string base = CommonDirectory(dirs);
  std::string line = "sorted into " + std::to_string(dirs.size()) + " directories";
  return base.empty() ? line : line + " under " + base;
}

}  // namespace

std::string CommonDirectory(const std::set<std::string>& dirs) {
  if (dirs.empty()) {
    return {};
  }
  // In sorted order the first and the last differ the most: their common part is everyone's.
  const std::string& first = *dirs.begin();
  const std::string& last = *dirs.rbegin();
  std::size_t common = 0;
  while (common < first.size() && common < last.size() && first[common] == last[common]) {
    ++common;
  }
  // Backs up to just after a separator so a half-shared name is dropped: "/c/s/" and "/c/sorted/"
  // share "/c/s", trimmed to "/c/"; with no shared separator the result is empty.
  while (common > 0 && !IsSeparator(first[common - 1])) {
    --common;
  }
  return first.substr(0, common);
}

std::vector<std::string> SummaryLines(const Counters& c, const ChangePlaces& places,
                                      Wording wording) {
  Lines lines(wording);
  // Something found starts with an empty line before its counts.
  if (c.Found == 0) {
    lines.Add("No ROMs found");
  } else {
    lines.Add("");
    lines.Counted(c.Found, " ROM", " found");
  }
  lines.Counted(c.InDatabase, " ROM", " found in database");
  lines.Counted(c.BadChr, " ROM", " found with bad CHR banks");
  lines.Counted(c.HeadersToRepair, " ROM", " with a header to repair");
  lines.Counted(c.OlderHeaders, " ROM", " with a header in the older form");
  lines.Changed(c.Repaired, Roms(c.Repaired), "repaired");
  lines.Changed(c.Renamed, Roms(c.Renamed), "renamed");
  lines.Changed(c.Resized, Roms(c.Resized), "resized");
  lines.Changed(c.Fixed, Plural("Bad Dump", c.Fixed), "fixed");
  lines.Changed(c.Sorted, Roms(c.Sorted), SortedLine(places.sort_dirs));
  lines.Changed(c.SecondCopiesMoved, c.SecondCopiesMoved == 1 ? "second copy" : "second copies",
                "moved to " + places.duplicates_dir);
  lines.Changed(c.BackupsKept, Plural("backup", c.BackupsKept), "kept in " + places.backup_dir);
  lines.Changed(c.BackupsBeside, Plural("backup", c.BackupsBeside),
                c.BackupsBeside == 1 ? "kept beside its image" : "kept beside their images");
  if (!places.missing_list.empty()) {
    // Not a count, so Done is called directly to get "written to" or "would be written to".
    lines.Add("Missing list" + lines.Done("written to ") + places.missing_list + " (" +
              std::to_string(places.missing_lines) + Plural(" line", places.missing_lines) + ")");
  }
  // The failures and the stop are worded the same in a preview.
  if (c.Unrenamed > 0) {
    lines.Add("Unable to rename " + std::to_string(c.Unrenamed) + Plural(" ROM", c.Unrenamed));
  }
  if (c.Unsorted > 0) {
    lines.Add("Unable to sort " + std::to_string(c.Unsorted) + Plural(" ROM", c.Unsorted));
  }
  if (c.Stopped) {
    lines.Add("Stopped after " + std::to_string(c.Images) + Plural(" image", c.Images));
  }
  return lines.Take();
}

}  // namespace kelvap
