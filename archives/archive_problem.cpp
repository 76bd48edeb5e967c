/*
 * Turns each ArchiveProblem into the short phrase that the listing and the log show, with one
 * fixed text for each enumerator.
 */
#include "archives/archive_problem.hpp"

namespace kelvap {

std::string ArchiveProblemText(ArchiveProblem problem) {
  switch (problem) {
    case ArchiveProblem::kNone:
      return "no problem";
    case ArchiveProblem::kDamaged:
      return "damaged archive";
    case ArchiveProblem::kSpanned:
      return "archive spanning several disks";
    case ArchiveProblem::kEncrypted:
      return "encrypted entry";
    case ArchiveProblem::kUnsupportedMethod:
      return "unsupported compression method";
    case ArchiveProblem::kSizeLies:
      return "stored size does not match the data";
    case ArchiveProblem::kTooLarge:
      return "entry larger than any NES image";
    case ArchiveProblem::kBadData:
      return "damaged compressed data";
    case ArchiveProblem::kBadCrc:
      return "data differs from its stored CRC";
    case ArchiveProblem::kNoSuchEntry:
      return "no such entry";
    case ArchiveProblem::kTooManyEntries:
      return "archive too large to write without zip64";
    case ArchiveProblem::kNameTaken:
      return "another entry has that name";
  }
  // This is reached only by a value that no case names, such as an integer cast to ArchiveProblem
  // outside its enumerators; every named value returns inside the switch.
  return "unknown problem";
}

}  // namespace kelvap
