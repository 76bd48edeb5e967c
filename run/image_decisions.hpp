#pragma once
// What to do with one image, decided by plain functions of its header, checksums, record match
// and the run's options. The pipeline gathers the facts, asks these, and acts on the answers.

#include <ctime>
#include <optional>
#include <string>

#include "reports/listing_line.hpp"
#include "rom/image_checksums.hpp"
#include "rom/image_rewrite.hpp"
#include "rom/ines_header.hpp"
#include "run/image_work.hpp"
#include "settings/cmdline.hpp"

namespace kelvap {

// An image the database does not know is a bad dump when its bank counts are impossible or the
// file is too short to hold them. One it knows never is, whatever its size.
[[nodiscard]] bool BadDumpBySize(const DbMatch& match, const TNesHdr& hdr, const ImageSums& sums);

// Whether an image is a second copy of a record already met in this run.
enum class SecondCopy {
  kNo,
  kYes,
  // When sorting, a file this run has just moved into place is met again in its new directory:
  // it is a second copy only when its time stamp is older than the run.
  kUnlessJustMoved,
};
[[nodiscard]] SecondCopy SecondCopyOf(const DbMatch& match, bool record_seen, bool sorting);
// For kUnlessJustMoved: the file's modification time against the run's start.
[[nodiscard]] bool MovedBeforeTheRun(std::optional<std::time_t> modified, std::time_t run_start);

// What a repair would do to the header of an image judged against its record: nothing, give
// an older form the record's NES 2.0 header, or put a wrong header or trailing bytes right.
enum class HeaderRepair { kNone, kOlderForm, kWrong };
[[nodiscard]] HeaderRepair HeaderRepairOf(const ImageWork& w);

// The listing's status mark of an image whose names and header have been judged.
[[nodiscard]] Status StatusOf(const ImageWork& w, const TNesCmdLine& cmd);

// Whether the bank analysis can be trusted to cut the image: it cannot tell the banks of a
// NES 2.0 size in exponent form apart.
[[nodiscard]] bool BanksAnalysable(const TNesHdr& hdr);
// Whether an image of `hdr` and `sums` must be rewritten to hold `target`'s banks: other counts,
// banks dropped from the front, or data beyond them.
[[nodiscard]] bool NeedsResize(const TNesHdr& hdr, const ImageSums& sums,
                               const ResizeRequest& target);

// What is done with a listed image after its line is shown, in this order.
struct ImagePlan {
  bool repair = false;  // its header from the record
  // -rep met a record that knows no header: the image is left as it is, with a note.
  bool note_header_unknown = false;
  // Its database name, in its directory, or with -sort in its sort directory.
  bool rename = false;
  bool extended_info = false;  // the record's line under the image's
  bool sort = false;           // into its sort directory under its own name
  bool move_duplicate = false;
  bool duplicate_renamed = false;  // a second copy moved under its database name
  // Save states and patches follow the new name, unless the rename failed.
  bool rename_companions = false;
};
[[nodiscard]] ImagePlan PlanFor(const ImageWork& w, const TNesCmdLine& cmd);

}  // namespace kelvap
