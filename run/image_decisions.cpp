#include "run/image_decisions.hpp"

#include <cstdint>

#include "rom/headerless_image.hpp"

namespace kelvap {

namespace {

// A file moved by this run carries the time of its move; a little slack covers a coarse clock.
constexpr std::time_t kMoveSlackSeconds = 3;

// Header or trailing bytes are not as the record says, if only in form.
bool HeaderWrong(const ImageWork& w) { return HeaderRepairOf(w) != HeaderRepair::kNone; }

}  // namespace

HeaderRepair HeaderRepairOf(const ImageWork& w) {
  // A record that knows no header judges neither: the data it was found by is the catalogued
  // data, trailing bytes and all.
  if (w.record_header == RecordHeader::kUnknown || (w.HeaderOk && !w.sums.OddSize)) {
    return HeaderRepair::kNone;
  }
  const bool older = w.header_diff.verdict == HeaderVerdict::kOlderForm;
  return older && !w.sums.OddSize ? HeaderRepair::kOlderForm : HeaderRepair::kWrong;
}

bool BadDumpBySize(const DbMatch& match, const TNesHdr& hdr, const ImageSums& sums) {
  return !match.Known() &&
         (!hdr.PlausibleSizes() || hdr.RomUnits8k() > static_cast<std::uint64_t>(SizeIn8kOf(sums)));
}

SecondCopy SecondCopyOf(const DbMatch& match, bool record_seen, bool sorting) {
  if (!match.Known() || match.BadChr() || !record_seen) {
    return SecondCopy::kNo;
  }
  return sorting ? SecondCopy::kUnlessJustMoved : SecondCopy::kYes;
}

bool MovedBeforeTheRun(std::optional<std::time_t> modified, std::time_t run_start) {
  return modified.has_value() && *modified < run_start - kMoveSlackSeconds;
}

Status StatusOf(const ImageWork& w, const TNesCmdLine& cmd) {
  Status status = cmd.Crc ? Status::kUnknown : Status::kNone;
  if (!w.match.Known()) {
    return w.kind.bad_dump ? Status::kBadDump : status;
  }
  if (cmd.DbaseMode) {
    return status;
  }
  // A header only in the older form is no fault: any fault shows over it.
  const HeaderRepair header = HeaderRepairOf(w);
  status = header == HeaderRepair::kOlderForm ? Status::kOlderHeader : Status::kFound;
  if (w.kind.bad_dump) {
    status = Status::kBadDump;
  }
  if (!w.NameOk) {
    status = Status::kBadName;
  }
  if (header == HeaderRepair::kWrong) {
    status = Status::kBadHeader;
  }
  if (w.headerless) {
    status = Status::kHeaderless;
  }
  if (w.Duplicate) {
    status = Status::kDuplicate;
  }
  return status;
}

bool BanksAnalysable(const TNesHdr& hdr) { return hdr.PrgBanks() >= 0 && hdr.ChrBanks() >= 0; }

bool NeedsResize(const TNesHdr& hdr, const ImageSums& sums, const ResizeRequest& target) {
  return target.prg.drop_front || target.chr.drop_front || hdr.PrgBanks() != target.prg.count ||
         hdr.ChrBanks() != target.chr.count ||
         hdr.RomUnits8k() < static_cast<std::uint64_t>(SizeIn8kOf(sums));
}

ImagePlan PlanFor(const ImageWork& w, const TNesCmdLine& cmd) {
  // Names and header are judged against the record only for a known image outside -dbase.
  const bool judged = w.match.Known() && !cmd.DbaseMode;
  ImagePlan plan;
  plan.repair = judged && cmd.Repair && HeaderWrong(w);
  // A headerless image given its header is named with ".nes" before the moves.
  const bool gets_header = plan.repair && w.headerless;
  const std::string name = gets_header ? NesName(w.name) : w.name;
  const bool name_differs = w.TargetName + (gets_header ? ".nes" : w.extension) != name;
  plan.note_header_unknown =
      judged && cmd.Repair && w.record_header == RecordHeader::kUnknown && !w.match.BadChr();
  plan.rename = judged && cmd.Rename && !w.Duplicate && name_differs;
  plan.extended_info = judged && cmd.ExtInfo && (HeaderWrong(w) || !w.NameOk);
  // A rename with -sort already took the image to its sort directory, or tried to.
  plan.sort = cmd.Sort && !w.Duplicate && !plan.rename;
  plan.move_duplicate = w.Duplicate;
  plan.duplicate_renamed = w.Duplicate && cmd.Rename && name_differs;
  plan.rename_companions = cmd.Rename && w.match.Known() && name_differs;
  return plan;
}

}  // namespace kelvap
