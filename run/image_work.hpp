#pragma once
// The state of the one image in hand, from its header to its place on disk.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "reports/listing_line.hpp"
#include "rom/header_agreement.hpp"
#include "rom/header_difference.hpp"
#include "rom/image_checksums.hpp"
#include "rom/image_rewrite.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

// The database record an image was matched to, and how: by the checksum of its data, or by its
// PRG checksum alone, which makes it a dump with bad CHR banks.
class DbMatch {
 public:
  DbMatch() = default;  // unknown
  // `record` is a record number, or 0 when the look-up found none.
  [[nodiscard]] static DbMatch ByImageCrc(int record) { return {How::kImage, record}; }
  [[nodiscard]] static DbMatch ByPrgCrc(int record) { return {How::kPrgOnly, record}; }
  [[nodiscard]] bool Known() const { return record_ > 0; }
  [[nodiscard]] bool BadChr() const { return Known() && how_ == How::kPrgOnly; }
  // The record number, counted from 1; only for a known image.
  [[nodiscard]] int Record() const { return record_; }

 private:
  enum class How { kImage, kPrgOnly };
  DbMatch(How how, int record) : how_(how), record_(record) {}
  How how_ = How::kImage;
  int record_ = 0;
};

// What the record's tags, or the file's size, say the image is.
struct ImageKind {
  bool pirate = false;
  bool mapper_hack = false;
  bool game_hack = false;
  bool hacked = false;
  bool bad_dump = false;
};

struct ImageWork {
  // Taken, in a held batch, after the reader of the listing had left: a run that is not held
  // would have stopped before it, so its waiting repair is not made.
  bool taken_unread = false;
  std::string name;  // in the directory in hand, as the listing shows it
  std::string path;  // directory and name: every file operation on the image uses it
  // An image inside an archive: `name` and `path` are the archive's, `entry` the image's name
  // as the archive stores it (text, never a path); empty for a loose file.
  std::string entry;
  // The archive holds no other image: a rename, sort or move takes the archive as a whole.
  bool archive_whole = false;
  // Cleared when a move finds the image already at its destination and diverts it into the
  // duplicates directory: its record is then not marked as met.
  bool mark_seen = true;
  // The file is a record's data without a header: its header shows the record's, and its own
  // extension stays until -rep gives it the header.
  bool headerless = false;
  std::string extension = ".nes";  // what the image's database name is followed by
  TNesHdr FileHdr;
  TNesHdr OldHdr;  // the header before a resize
  TNesHdr DbHdr;
  bool Listed = true;
  ImageSums sums;  // FileCrc, PrgCrc, OddSize, FileSize
  DbMatch match;
  std::optional<ResizeRequest> size_fix;  // the counts a record's size fix cuts the image to
  ImageKind kind;
  bool Duplicate = false;
  bool Resized = false;
  bool CantRepair = false;
  bool CantRename = false;
  bool HeaderOk = false;
  RecordHeader record_header = RecordHeader::kINes10Fields;
  HeaderDifference header_diff;  // how a header that is not right differs from the record's
  bool NameOk = false;
  std::string TargetName;
  std::string AltName;
  Status status = Status::kNone;
};

// An entry's file name: its stored name without the folders it is stored under.
inline std::string EntryFileName(const std::string& entry) {
  const std::size_t slash = entry.find_last_of("/\\");
  return slash == std::string::npos ? entry : entry.substr(slash + 1);
}

// The name judged against the record's: the file's, or the archive's for its only image; for
// one of several images in an archive the entry's file name.
inline std::string JudgedName(const ImageWork& w) {
  return w.entry.empty() || w.archive_whole ? w.name : EntryFileName(w.entry);
}

// The file's size in 8 KB units, remainder dropped; a file that cannot be opened gives 0.
inline int SizeIn8kOf(const ImageSums& sums) {
  return static_cast<int>(std::max<std::int64_t>(sums.FileSize, 0) / 8192);
}

}  // namespace kelvap
