#include "run/placement.hpp"

#include <cerrno>
#include <functional>

#include "database/tags.hpp"
#include "files/fatal_io_error.hpp"
#include "files/move_rom.hpp"
#include "files/platform_fs.hpp"
#include "naming/name_conversion.hpp"
#include "naming/printable_text.hpp"
#include "rom/header_agreement.hpp"
#include "rom/image_rewrite.hpp"
#include "rom/ips_patch.hpp"
#include "run/image_decisions.hpp"
#include "run/sort_target.hpp"

namespace kelvap {

namespace {

constexpr int kRepairDirDepth = 20;

// The current directory as log lines name it: without its final separator.
std::string CurDirForLog(const RunState& rs) {
  std::string dir = rs.CurDir;
  if (dir.size() > 1 && dir.back() == PathSeparator()) {
    dir.pop_back();
  }
  return dir;
}

// "Unable to repair /dir/x.nes: Permission denied" on standard error and in the log.
void ReportImageFailure(RunState& rs, const ImageWork& w, const char* what,
                        const std::string& reason) {
  rs.out.Failure(std::string(what) + CurDirForLog(rs) + PathSeparator() + w.name + ": " + reason);
}

// Why a rewrite failed: a refusal is that of a ".bak" file, or of a NES 2.0 size in exponent
// form; EEXIST a file at the backup name that could not be moved; any other error the system's.
std::string RewriteReason(FileResult result, const std::string& image) {
  if (result == FileResult::FromCode(EEXIST)) {
    return "its backup name " + BackupName(image) + " is taken";
  }
  if (result.kind() != FileResult::Kind::kRefused) {
    return SystemErrorText(result.code());
  }
  if (HasBackupExtension(image)) {
    return "a .bak file is a backup and is never rewritten";
  }
  return "its banks cannot be told apart: a NES 2.0 size in exponent form";
}

MoveEnv MakeMoveEnv(RunState& rs, const ImageWork& w) {
  MoveEnv env;
  env.start_dir = rs.cfg.start_dir;
  env.current_dir = rs.CurDir;
  env.duplicates_dir = rs.cfg.settings.DIR_DUPLICATES;
  env.image_crc = [](const std::string& path) {
    ImageSums sums;
    ImageChecksums(path, 0, sums);
    return sums.FileCrc;
  };
  env.report = [&rs](const std::string& line) { rs.out.Failure(line); };
  env.mark_seen = w.mark_seen;
  env.dirs = &rs.dirs;
  return env;
}

// What a move does at a destination name that is taken: take the next numbered name, or first
// compare the image there with the one in hand (the same image makes the one in hand a second
// copy) and try the name with its region text toggled.
enum class TakenName { kNumber, kCompareImage };

// Moves `src` to `dst`; a move that is made is reported to the run's output as `kind`.
int Move(RunState& rs, ImageWork& w, const std::string& src, const std::string& dst,
         TakenName taken, ActionKind kind) {
  MoveEnv env = MakeMoveEnv(rs, w);
  const bool compare = taken == TakenName::kCompareImage;
  const int result =
      MoveRom(env, src, dst, compare ? w.sums.FileCrc : "", compare ? RegionSuffix(w.FileHdr) : "");
  w.mark_seen = env.mark_seen;
  if (result == 0) {
    rs.out.Action({kind, w.path, env.moved_to});
  }
  return result;
}


// Moves the image's backup file into the backup directory. A failure is reported, and the file
// stays beside the image, where the next rewrite finds it and moves it first.
bool StoreBackup(RunState& rs, ImageWork& w) {
  const std::string backup = BackupName(w.name);
  if (Move(rs, w, rs.CurDir + backup, rs.cfg.settings.DIR_BACKUP, TakenName::kNumber,
           ActionKind::kBackup) == 0) {
    return true;
  }
  rs.out.Line(PrintableText("Unable to move " + backup + " to " + rs.cfg.settings.DIR_BACKUP +
                            ", it stays in " + CurDirForLog(rs)));
  return false;
}

// Runs a rewrite of the image; the one place that decides what becomes of its old content.
// With backups, the rewrite keeps it under the backup name, and that file then goes into the
// backup directory. A file already at the backup name, the user's own or one left by an
// earlier run, is never deleted: it goes into the backup directory first, and while it cannot,
// the rewrite is refused. Without backups (-nobackup, NO_BACKUP) the old content goes.
// A rewrite made is reported to the run's output as `kind`, before its backup.
FileResult Rewrite(RunState& rs, ImageWork& w, ActionKind kind,
                   const std::function<FileResult(Backup)>& rewrite) {
  const Backup backup = rs.cfg.backup;
  FileResult result = rewrite(backup);
  if (result == FileResult::FromCode(EEXIST) && backup == Backup::kKeep &&
      rs.fs.EntryIdentityOf(rs.CurDir + BackupName(w.name)).has_value() && StoreBackup(rs, w)) {
    result = rewrite(backup);
  }
  if (result.ok()) {
    rs.out.Action({kind, w.path, w.path});
  }
  if (result.ok() && backup == Backup::kKeep && !StoreBackup(rs, w)) {
    rs.out.Action({ActionKind::kBackup, w.path, rs.CurDir + BackupName(w.name)});
  }
  return result;
}

SortPlace SortPlaceFor(const RunState& rs, const ImageWork& w) {
  const Settings& settings = rs.cfg.settings;
  return SortTarget(SortInputOf(w, rs.cfg.cmd, settings, rs.RepairDirQueued), settings);
}

// Moves the image in hand into its sort place. The repair directory is listed once more at the
// end of the pass, but only after an image really went there.
int MoveToPlace(RunState& rs, ImageWork& w, const SortPlace& place, const std::string& dst,
                ActionKind kind) {
  const int result = Move(rs, w, w.path, dst, TakenName::kCompareImage, kind);
  if (result == 0 && place.queue_repair_dir && !rs.RepairDirQueued) {
    rs.PathList.Add(rs.cfg.settings.DIR_REPAIR, "*.*", Walk::kThisDir, kRepairDirDepth);
    rs.RepairDirQueued = true;
  }
  return result;
}

// The counts the bank analysis proves the image's data can be cut to, each kept from the start.
ResizeRequest AnalysedTarget(const std::string& path, const TNesHdr& h) {
  const BankCounts counts = AnalyseBanks(path, h.PrgBanks(), h.ChrBanks(), h.Trainer == 1);
  return {{counts.prg, false}, {counts.chr, false}};
}

}  // namespace

bool ResizeStep(RunState& rs, ImageWork& w) {
  if (w.match.Known() && rs.db.Record(w.match.Record()).FixIndex > 0) {
    // A size fix names a faulty dump: unknown until it has been cut to its true size.
    const auto fix = static_cast<std::size_t>(rs.db.Record(w.match.Record()).FixIndex - 1);
    w.size_fix =
        ResizeRequest{DecodeCount(rs.db.FixPrgCount[fix]), DecodeCount(rs.db.FixChrCount[fix])};
    w.match = DbMatch();
  }
  if (w.match.Known()) {
    return false;  // a known image is never resized
  }
  const TNesHdr& h = w.FileHdr;
  if (!w.size_fix && !BanksAnalysable(h)) {
    return false;  // a size in exponent form: its banks cannot be told apart
  }
  const ResizeRequest target = w.size_fix ? *w.size_fix : AnalysedTarget(w.path, h);
  if (!NeedsResize(h, w.sums, target)) {
    return false;
  }
  w.OldHdr.DecodeHeader(w.FileHdr.EncodeHeader());
  const FileResult result =
      Rewrite(rs, w, ActionKind::kResize,
              [&](Backup backup) { return ResizeImage(w.path, w.FileHdr, target, backup); });
  if (!result.ok()) {
    ReportImageFailure(rs, w, "Unable to resize ", RewriteReason(result, w.name));
    w.CantRepair = true;
    return false;
  }
  ++rs.counters.Resized;
  w.Resized = true;
  return true;
}

bool PatchStep(RunState& rs, ImageWork& w) {
  if (w.sums.FileCrc.empty()) {
    return false;
  }
  const std::string patch = rs.cfg.settings.DIR_FIXFILES + w.sums.FileCrc + ".ips";
  if (!rs.fs.IdentityOf(patch).has_value()) {
    return false;
  }
  IpsRefusal refusal = IpsRefusal::kNone;
  const FileResult result =
      Rewrite(rs, w, ActionKind::kPatch,
              [&](Backup backup) { return ApplyIpsPatch(w.path, patch, backup, &refusal); });
  if (result.kind() == FileResult::Kind::kNothingToDo) {
    return false;  // already as the patch makes it: nothing fixed, no backup
  }
  if (!result.ok()) {
    ReportImageFailure(rs, w, "Unable to patch ",
                       refusal != IpsRefusal::kNone ? IpsRefusalText(refusal, patch)
                                                    : RewriteReason(result, w.name));
    w.CantRepair = true;
    return false;
  }
  ++rs.counters.Fixed;
  return true;
}

void RepairStep(RunState& rs, ImageWork& w) {
  const FileResult result = Rewrite(rs, w, ActionKind::kRepairHeader, [&](Backup backup) {
    return RepairHeader(w.path, HeaderToWrite(w.FileHdr, w.DbHdr, w.record_header), backup);
  });
  if (!result.ok()) {
    ReportImageFailure(rs, w, "Unable to repair ", RewriteReason(result, w.name));
    w.CantRepair = true;
    return;
  }
  ++rs.counters.Repaired;
}

void RenameStep(RunState& rs, ImageWork& w) {
  SortPlace place{rs.CurDir, false};
  if (rs.cfg.cmd.Sort) {
    place = SortPlaceFor(rs, w);
  }
  const std::string dst = place.dir + w.TargetName + ".nes";
  const int result = MoveToPlace(rs, w, place, dst, ActionKind::kRename);
  if (result == 0) {
    ++rs.counters.Renamed;
    return;
  }
  w.CantRename = true;
  // Counted as what failed: a rename in the image's own directory, or its move into the sort
  // directory.
  if (rs.dirs.Of(DirOf(dst, rs.cfg.start_dir)) == rs.dirs.Of(rs.CurDir)) {
    ++rs.counters.Unrenamed;
  } else {
    ++rs.counters.Unsorted;
  }
}

void SortStep(RunState& rs, ImageWork& w) {
  const SortPlace place = SortPlaceFor(rs, w);
  if (MoveToPlace(rs, w, place, place.dir, ActionKind::kSortMove) > 0) {
    ++rs.counters.Unsorted;
  }
}

void DuplicateStep(RunState& rs, ImageWork& w, bool renamed) {
  if (renamed) {
    if (Move(rs, w, w.path, rs.cfg.settings.DIR_DUPLICATES + w.TargetName + ".nes",
             TakenName::kNumber, ActionKind::kDuplicateMove) == 0) {
      ++rs.counters.Renamed;
    }
    return;
  }
  (void)Move(rs, w, w.path, rs.cfg.settings.DIR_DUPLICATES, TakenName::kNumber,
             ActionKind::kDuplicateMove);
}

void CompanionStep(RunState& rs, const ImageWork& w) {
  for (const std::string* dir : {&rs.cfg.settings.DIR_SAVESTATES, &rs.cfg.settings.DIR_PATCHES}) {
    if (!dir->empty()) {
      RenameCompanions(w.path, w.TargetName, *dir);
    }
  }
}

}  // namespace kelvap
