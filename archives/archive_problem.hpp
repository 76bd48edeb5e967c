#pragma once
// Why an archive, or an entry of one, is left untouched: each reason names what a user can check.

#include <string>

namespace kelvap {

enum class ArchiveProblem {
  kNone,
  kDamaged,            // no end record, a directory outside the file, a record that does not parse
  kSpanned,            // parts on several disks
  kEncrypted,          // the entry needs a password
  kUnsupportedMethod,  // neither stored nor deflated (zip), or a coder the reader lacks (7z)
  kSizeLies,           // a stated size the file cannot hold, or the data gives another size
  kTooLarge,           // larger than any NES image
  kBadData,            // the compressed data does not decode
  kBadCrc,             // the data decodes but differs from its stored checksum
  kNoSuchEntry,        // the archive holds no entry of that name
  kTooManyEntries,     // more entries or bytes than an archive written without zip64 holds
  kNameTaken,          // another entry already has the name an entry was to get
};

// The reason as the listing and the log name it, e.g. "encrypted entry".
[[nodiscard]] std::string ArchiveProblemText(ArchiveProblem problem);

}  // namespace kelvap
