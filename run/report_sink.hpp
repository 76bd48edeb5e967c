#pragma once
// What the run did, said once as structured events: the pass begun, each file taken, each
// change made (or, in a preview, planned), each failure, the summary and the end. RunOutput
// prints the listing itself and hands the same events to its sinks: the JSON report
// (run/json_report.hpp) and the progress row (run/progress_row.hpp).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/listing_line.hpp"
#include "rom/ines_header.hpp"
#include "run/counters.hpp"

namespace kelvap {

// The kinds of change the run makes to the disk.
enum class ActionKind {
  kRename,         // the image under its database name (with -sort into its sort directory)
  kRepairHeader,   // its header from the record
  kResize,         // cut to its true size
  kPatch,          // an IPS patch applied
  kSortMove,       // into its sort directory under its own name
  kDuplicateMove,  // a second copy into the duplicates directory
  kBackup,         // the old content kept: where the backup lies
  kMissingList,    // the list of images the collection lacks written
};
// "rename", "repair_header", "resize", "patch", "sort_move", "duplicate_move", "backup",
// "missing_list".
[[nodiscard]] std::string_view ActionName(ActionKind kind);

struct ActionReport {
  ActionKind kind = ActionKind::kRename;
  std::string source;       // the image's path; empty for a file of the run's own
  std::string destination;  // where the file now lies (the same path for a rewrite in place)
};

// One file handed to the pipeline, once it is done with. Only a listed file carries the rest.
struct ImageFacts {
  std::string path;   // where the run found it: the file, or the archive holding the image
  std::string entry;  // the image's name inside that archive; empty for a loose file
  bool listed = false;
  std::uint64_t bytes_checksummed = 0;  // data read for the checksums
  std::int64_t size = -1;               // bytes; -1 when not read
  TNesHdr header;                       // as listed (after a resize or patch)
  std::string data_crc;                 // empty without checksums
  std::string prg_crc;
  Status status = Status::kNone;
  // Words of what is wrong with it: "name", "header", "older_header", "headerless",
  // "dirty_header", "odd_size", "bad_dump", "bad_chr", "duplicate", "cant_repair", "cant_rename".
  std::vector<std::string> problems;
  std::vector<std::string> header_fields;  // the fields of a wrong header that differ
  bool known = false;  // the database has a record of it
  std::string record_name;
  std::string tag_letters;  // the record's letters, as the database has them
  std::string tags;         // the ten tag digits
};

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // The pass begins over `files` files that match the paths (an estimate: images moved into a
  // later entry are met again); -1 when not counted.
  virtual void PassBegun(int files) { (void)files; }
  // A file is handed to the pipeline; the actions and failures until ImageEnded are its own.
  virtual void FileTaken(const std::string& path) { (void)path; }
  // A change of the image in hand, or of the run's own files after the pass.
  virtual void Action(const ActionReport& action) { (void)action; }
  // A failure, of the image in hand when one is, else of the run.
  virtual void Failure(const std::string& text) { (void)text; }
  virtual void ImageEnded(const ImageFacts& facts) { (void)facts; }
  virtual void Summary(const Counters& counters, long long elapsed_seconds) {
    (void)counters;
    (void)elapsed_seconds;
  }
  // The last event; a report put in a file is put in place now. Returns an error text, or empty.
  [[nodiscard]] virtual std::string RunEnded() { return ""; }
};

}  // namespace kelvap
