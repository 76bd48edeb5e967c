/*
 * Turns the state of one finished image into the ImageFacts the reports show. An image that is not
 * listed gets only its path, its listed flag and perhaps its checksummed byte count. A listed one
 * also gets size, header, checksums, status and problem words. A known one also gets its record's
 * name and tags, read back from the database.
 */
#include "run/image_facts.hpp"

#include <string>
#include <vector>

namespace kelvap {

namespace {

// The words go in the fixed order of the add calls below, so each report lists an image's problems
// in that same order.
std::vector<std::string> Problems(const RunState& rs, const ImageWork& w) {
  std::vector<std::string> problems;
  const auto add = [&problems](bool when, const char* word) {
    if (when) {
      problems.emplace_back(word);
    }
  };
  // Names and header are judged against a record only outside the database-line modes.
  const bool judged = w.match.Known() && !rs.cfg.cmd.DbaseMode;
  add(judged && !w.NameOk, "name");
  const bool older = w.header_diff.verdict == HeaderVerdict::kOlderForm;
  // A wrong header gives exactly one of "header" or "older_header", chosen by the verdict.
  add(judged && !w.HeaderOk && !older, "header");
  add(judged && !w.HeaderOk && older, "older_header");
  add(w.headerless, "headerless");
  add(w.FileHdr.Dirty(), "dirty_header");
  // Trailing bytes are no problem when the record knows no header, just as StatusOf does not count
  // them then.
  add(w.sums.OddSize && w.record_header != RecordHeader::kUnknown, "odd_size");
  add(w.kind.bad_dump, "bad_dump");
  add(w.match.BadChr(), "bad_chr");
  add(w.Duplicate, "duplicate");
  add(w.CantRepair, "cant_repair");
  add(w.CantRename, "cant_rename");
  return problems;
}

}  // namespace

ImageFacts FactsOf(const RunState& rs, const ImageWork& w, std::uint64_t size_at_open) {
  ImageFacts facts;
  facts.path = w.path;
  facts.listed = w.Listed;
  const bool checksummed = rs.cfg.cmd.Crc && w.Listed;
  // Only a positive size counts, so an empty file (0) or an unreadable one (-1) adds nothing.
  if (checksummed && w.sums.FileSize > 0) {
    facts.bytes_checksummed = static_cast<std::uint64_t>(w.sums.FileSize);
  }
  if (!w.Listed) {
    return facts;
  }
  // A checksummed size of 0 is kept; a negative one falls back to the size at open, for example -1
  // with 40976 at open gives 40976.
  if (checksummed && w.sums.FileSize >= 0) {
    facts.size = w.sums.FileSize;
  } else if (size_at_open > 0) {
    facts.size = static_cast<std::int64_t>(size_at_open);
  }
  facts.header = w.FileHdr;
  if (checksummed) {
    facts.data_crc = w.sums.FileCrc;
    facts.prg_crc = w.sums.PrgCrc;
  }
  facts.status = w.status;
  facts.problems = Problems(rs, w);
  facts.header_fields = w.header_diff.fields;
  facts.known = w.match.Known();
  if (facts.known) {
    TNesHdr record_header;
    GetDbRecord(rs.db, w.match.Record(), facts.record_name, record_header);
    // The record name is read first, then passed through ResolveOptionalText before the report
    // sees it.
    facts.record_name = ResolveOptionalText(facts.record_name, false);
    facts.tags = record_header.Tags;
    facts.tag_letters = rs.db.Record(w.match.Record()).TagLetters;
  }
  return facts;
}

}  // namespace kelvap
