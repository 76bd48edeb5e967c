#include "run/placement.hpp"

#include <cerrno>
#include <functional>
#include <memory>

#include "archives/archive_reader.hpp"
#include "files/fatal_io_error.hpp"
#include "files/platform_fs.hpp"
#include "naming/name_conversion.hpp"
#include "naming/printable_text.hpp"
#include "rom/header_agreement.hpp"
#include "rom/headerless_image.hpp"
#include "rom/image_rewrite.hpp"
#include "rom/ips_patch.hpp"
#include "run/image_decisions.hpp"
#include "run/image_move.hpp"
#include "run/rewrite_batch.hpp"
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
  rs.out.Failure(std::string(what) + CurDirForLog(rs) + PathSeparator() + w.name +
                 (w.entry.empty() ? "" : ", entry " + w.entry) + ": " + reason);
}

// The image is the only one of a zip: the archive, closed by the pipeline, may be rewritten.
bool InOneImageZip(const ImageWork& w) {
  return !w.entry.empty() && w.archive_whole && LowerAscii(ImageExtension(w.name)) == ".zip";
}

// The canonical zip a 7z becomes beside it when a change must rewrite it: its name with ".zip".
std::string ZipNameOf(const std::string& seven_zip) {
  return seven_zip.substr(0, seven_zip.size() - 3) + ".zip";
}

// A change of an image inside a 7z is made only with the user's consent, and never over a file
// at the zip's name: otherwise it is refused, named, and the archive left as it is.
bool RefusedInSevenZip(RunState& rs, ImageWork& w, const char* what) {
  if (w.entry.empty() || !IsSevenZipName(w.name)) {
    return false;
  }
  if (!rs.cfg.seven_zip_to_zip) {
    ReportImageFailure(rs, w, what,
                       "a .7z is not rewritten; --7z-to-zip writes it as a .zip beside it");
  } else if (const std::string zip = ZipNameOf(w.name); rs.fs.EntryExists(rs.CurDir + zip)) {
    ReportImageFailure(rs, w, what, "the .zip it is to become, " + zip + ", is taken");
  } else {
    return false;
  }
  w.CantRepair = true;
  return true;
}

// One of several images in an archive is never moved: the move would split the archive.
bool SplitsArchive(RunState& rs, const ImageWork& w, const std::string& what) {
  if (w.entry.empty() || w.archive_whole) {
    return false;
  }
  rs.out.ImageNote("     Not " + what + ": " + w.name +
                   " holds other images too, and moving one would split it");
  return true;
}

// Why a rewrite failed: the rewrite's own refusal; EEXIST a file at the backup name that could
// not be moved; any other error the system's.
std::string RewriteReason(FileResult result, const std::string& image) {
  if (result.kind() == FileResult::Kind::kRefused) {
    return result.why();
  }
  if (result == FileResult::FromCode(EEXIST)) {
    return "its backup name " + BackupName(image) + " is taken";
  }
  return SystemErrorText(result.code());
}

// Tells the run's output of a move that was made, as `kind`: the image in hand and where the
// moved file now lies (numbered, its region text toggled, or diverted).
MoveResult Reported(RunState& rs, const ImageWork& w, MoveResult result, ActionKind kind) {
  if (result.moved()) {
    rs.out.Action({kind, w.path, result.path()});
  }
  return result;
}

// Moves the image's backup file into the backup directory. A failure is reported, and the file
// stays beside the image, where the next rewrite finds it and moves it first.
bool StoreBackup(RunState& rs, ImageWork& w) {
  const std::string backup = BackupName(w.name);
  if (Reported(rs, w, MoveNumbering(rs, rs.CurDir + backup, rs.cfg.settings.DIR_BACKUP),
               ActionKind::kBackup)
          .moved()) {
    ++rs.counters.BackupsKept;
    return true;
  }
  ++rs.counters.BackupsBeside;
  rs.out.Line(PrintableText("Unable to move " + backup + " to " + rs.cfg.settings.DIR_BACKUP +
                            ", it stays in " + CurDirForLog(rs)));
  return false;
}

// A rewrite made is reported to the run's output as `kind`, before its backup goes into the
// backup directory; the new content lies at `written` when that is not the image's own path.
FileResult RewriteReported(RunState& rs, ImageWork& w, ActionKind kind, FileResult result,
                           const std::string& written = {}) {
  if (result.ok()) {
    rs.out.Action({kind, w.path, written.empty() ? w.path : written});
  }
  if (result.ok() && rs.cfg.backup == Backup::kKeep && !StoreBackup(rs, w)) {
    rs.out.Action({ActionKind::kBackup, w.path, rs.CurDir + BackupName(w.name)});
  }
  return result;
}

// Runs a rewrite of the image; the one place that decides what becomes of its old content.
// With backups, the rewrite keeps it under the backup name, and that file then goes into the
// backup directory. A file already at the backup name, the user's own or one left by an
// earlier run, is never deleted: it goes into the backup directory first, and while it cannot,
// the rewrite is refused. Without backups (-nobackup, NO_BACKUP) the old content goes. The
// rewrite is reported (RewriteReported); with `pending`, a new content that waits for its batch
// (pending->Waiting()) is reported when it is put in place.
FileResult Rewrite(RunState& rs, ImageWork& w, ActionKind kind,
                   const std::function<FileResult(Backup)>& rewrite,
                   const std::string& written = {}, const PendingRewrite* pending = nullptr) {
  const Backup backup = rs.cfg.backup;
  FileResult result = rewrite(backup);
  if (result == FileResult::FromCode(EEXIST) && backup == Backup::kKeep &&
      rs.fs.EntryIdentityOf(rs.CurDir + BackupName(w.name)).has_value() && StoreBackup(rs, w)) {
    result = rewrite(backup);
  }
  if (pending != nullptr && pending->Waiting()) {
    return result;
  }
  return RewriteReported(rs, w, kind, result, written);
}

// Rewrites the archive of the entry in hand with the entry changed by `change` (and named
// `new_name` unless it is empty), by Rewrite; a 7z becomes a zip beside it, which is from then
// on the archive of this entry and of the others in it. A refusal for the archive's sake sets
// `problem`.
FileResult RewriteEntry(RunState& rs, ImageWork& w, ActionKind kind, const EntryBytesChange& change,
                        const std::string& new_name, ArchiveProblem& problem) {
  const std::string zip = IsSevenZipName(w.name) ? ZipNameOf(w.name) : std::string();
  const std::string written = zip.empty() ? std::string() : rs.CurDir + zip;
  const FileResult result = Rewrite(
      rs, w, kind,
      [&](Backup backup) {
        return RewriteArchiveEntry(w.path, w.entry, change, new_name, backup, problem, written);
      },
      written);
  if (result.ok() && !new_name.empty()) {
    w.entry = new_name;
  }
  if (result.ok() && !zip.empty()) {
    w.name = zip;
    w.path = written;
    w.extension = ImageExtension(JudgedName(w));
  }
  return result;
}

// Why a rewrite of the entry in hand failed: the archive's problem, or the rewrite's reason.
std::string EntryRewriteReason(FileResult result, ArchiveProblem problem, const ImageWork& w) {
  return problem != ArchiveProblem::kNone ? ArchiveProblemText(problem)
                                          : RewriteReason(result, w.name);
}

SortPlace SortPlaceFor(const RunState& rs, const ImageWork& w) {
  const Settings& settings = rs.cfg.settings;
  return SortTarget(SortInputOf(w, rs.cfg.cmd, settings, rs.RepairDirQueued), settings);
}

// Counts a move of the image in hand for the summary: into the duplicates directory when its
// destination held the same image, or into its sort place when that is another directory.
void CountPlaced(RunState& rs, bool diverted, const SortPlace& place) {
  if (diverted) {
    ++rs.counters.SecondCopiesMoved;
  } else if (rs.dirs.Of(place.dir) != rs.dirs.Of(rs.CurDir)) {
    ++rs.counters.Sorted;
    rs.SortDirs.insert(place.dir);
  }
}

// Moves the image in hand into its sort place. The repair directory is listed once more at the
// end of the pass, but only after an image really went there.
MoveResult MoveToPlace(RunState& rs, ImageWork& w, const SortPlace& place, const std::string& dst,
                       ActionKind kind) {
  const bool mark_seen = w.mark_seen;
  MoveResult result = Reported(rs, w, MoveImage(rs, w, dst), kind);
  if (result.moved()) {
    CountPlaced(rs, mark_seen && !w.mark_seen, place);
  }
  if (result.moved() && place.queue_repair_dir && !rs.RepairDirQueued) {
    rs.PathList.Add(rs.cfg.settings.DIR_REPAIR, "*.*", Walk::kThisDir, kRepairDirDepth);
    rs.RepairDirQueued = true;
  }
  return result;
}

// The counts the bank analysis proves the image's data can be cut to, each kept from the start.
ResizeRequest AnalysedTarget(const BankCounts& counts) {
  return {{counts.prg, false}, {counts.chr, false}};
}

// A headerless entry gets the record's header in the new archive, and a ".nes" name there.
void GiveEntryHeaderStep(RunState& rs, ImageWork& w) {
  const HeaderBytes header = w.DbHdr.EncodeHeader();
  ArchiveProblem problem = ArchiveProblem::kNone;
  const FileResult result = RewriteEntry(
      rs, w, ActionKind::kRepairHeader,
      [&header](std::string& bytes) {
        bytes.insert(bytes.begin(), header.begin(), header.end());
        return true;
      },
      NesName(w.entry), problem);
  if (!result.ok()) {
    ReportImageFailure(rs, w, "Unable to repair ", EntryRewriteReason(result, problem, w));
    w.CantRepair = true;
    return;
  }
  ++rs.counters.Repaired;
  w.extension = ImageExtension(JudgedName(w));
}

// A headerless image gets the record's header in a new file named with ".nes", and its old
// file becomes the backup. A taken ".nes" name leaves it as it is: no file is replaced.
void GiveHeaderStep(RunState& rs, ImageWork& w) {
  if (!w.entry.empty()) {
    GiveEntryHeaderStep(rs, w);
    return;
  }
  const std::string named = NesName(w.name);
  if (named != w.name && rs.fs.EntryExists(rs.CurDir + named)) {
    // A run stopped between writing the new file and letting go of the old name leaves both.
    ImageSums there;
    ImageChecksums(rs.CurDir + named, 0, there);
    ReportImageFailure(rs, w, "Unable to repair ",
                       named + " is taken" +
                           (there.FileCrc == w.sums.FileCrc
                                ? " by this image with a header: " + w.name + " is a second copy"
                                : ""));
    w.CantRepair = true;
    return;
  }
  const FileResult result = Rewrite(
      rs, w, ActionKind::kRepairHeader,
      [&](Backup backup) { return GiveHeader(w.path, rs.CurDir + named, w.DbHdr, backup); },
      rs.CurDir + named);
  if (!result.ok()) {
    ReportImageFailure(rs, w, "Unable to repair ", RewriteReason(result, w.name));
    w.CantRepair = true;
    return;
  }
  ++rs.counters.Repaired;
  w.name = named;
  w.path = rs.CurDir + named;
  w.extension = ".nes";
}

// The image inside a one-image zip takes the database name with its archive: the archive is
// written anew as a canonical zip with the entry renamed, before the archive itself is renamed.
// A .7z keeps its entry's name: it is never rewritten.
void RenameEntryStep(RunState& rs, ImageWork& w) {
  if (!InOneImageZip(w)) {
    return;
  }
  // At the archive's top, as a canonical one-game zip holds it: folders an entry was stored
  // under (or a hostile "../") are not carried over.
  const std::string renamed = w.TargetName + ImageExtension(EntryFileName(w.entry));
  if (renamed == w.entry) {
    return;
  }
  ArchiveProblem problem = ArchiveProblem::kNone;
  const FileResult result = RewriteEntry(
      rs, w, ActionKind::kRename, [](std::string&) { return false; }, renamed, problem);
  if (!result.ok()) {
    ReportImageFailure(rs, w, "Unable to rename ", EntryRewriteReason(result, problem, w));
  }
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
  // An entry's banks are analysed in the bytes its archive's rewrite reads: one that needs no
  // cut leaves the archive as it is. A .7z is read so only when it may become a zip.
  const bool analysed_in_rewrite = !w.size_fix && !w.entry.empty();
  if (analysed_in_rewrite && IsSevenZipName(w.name) && !rs.cfg.seven_zip_to_zip) {
    return false;
  }
  ResizeRequest target;
  if (w.size_fix) {
    target = *w.size_fix;
  } else if (!analysed_in_rewrite) {
    target = AnalysedTarget(AnalyseBanks(w.path, h.PrgBanks(), h.ChrBanks(), h.Trainer == 1));
  }
  if (!analysed_in_rewrite &&
      (!NeedsResize(h, w.sums, target) || RefusedInSevenZip(rs, w, "Unable to resize "))) {
    return false;
  }
  w.OldHdr.DecodeHeader(w.FileHdr.EncodeHeader());
  ArchiveProblem problem = ArchiveProblem::kNone;
  FileResult result = FileResult::Ok();
  if (w.entry.empty()) {
    result = Rewrite(rs, w, ActionKind::kResize,
                     [&](Backup backup) { return ResizeImage(w.path, w.FileHdr, target, backup); });
  } else {
    FileResult resize = FileResult::Ok();
    TNesHdr resized = w.FileHdr;
    result = RewriteEntry(
        rs, w, ActionKind::kResize,
        [&](std::string& bytes) {
          resized = w.FileHdr;
          if (analysed_in_rewrite) {
            target = AnalysedTarget(
                AnalyseBanksOfBytes(bytes, h.PrgBanks(), h.ChrBanks(), h.Trainer == 1));
            if (!NeedsResize(h, w.sums, target)) {
              return false;
            }
          }
          resize = ResizeInMemory(bytes, resized, target);
          return resize.ok();
        },
        "", problem);
    if (resize.kind() == FileResult::Kind::kRefused) {
      result = resize;
    } else if (result.ok()) {
      w.FileHdr = resized;
    }
  }
  if (result.kind() == FileResult::Kind::kNothingToDo) {
    return false;
  }
  if (!result.ok()) {
    ReportImageFailure(rs, w, "Unable to resize ", EntryRewriteReason(result, problem, w));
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
  if (!rs.fs.IdentityOf(patch).has_value() || RefusedInSevenZip(rs, w, "Unable to patch ")) {
    return false;
  }
  IpsRefusal refusal = IpsRefusal::kNone;
  ArchiveProblem problem = ArchiveProblem::kNone;
  const FileResult result =
      w.entry.empty()
          ? Rewrite(rs, w, ActionKind::kPatch,
                    [&](Backup backup) { return ApplyIpsPatch(w.path, patch, backup, &refusal); })
          : RewriteEntry(
                rs, w, ActionKind::kPatch,
                [&](std::string& bytes) { return ApplyIpsPatchInMemory(bytes, patch, refusal); },
                "", problem);
  if (result.kind() == FileResult::Kind::kNothingToDo && refusal == IpsRefusal::kNone) {
    return false;  // already as the patch makes it: nothing fixed, no backup
  }
  if (!result.ok()) {
    ReportImageFailure(rs, w, "Unable to patch ",
                       refusal != IpsRefusal::kNone ? IpsRefusalText(refusal, patch)
                                                    : EntryRewriteReason(result, problem, w));
    w.CantRepair = true;
    return false;
  }
  ++rs.counters.Fixed;
  return true;
}

namespace {

// The end of a repair, made or not.
void RepairDone(RunState& rs, ImageWork& w, FileResult result, ArchiveProblem problem) {
  if (!result.ok()) {
    ReportImageFailure(rs, w, "Unable to repair ", EntryRewriteReason(result, problem, w));
    w.CantRepair = true;
    return;
  }
  ++rs.counters.Repaired;
}

// Puts a repair that waited for its batch in place. Its backup name, free when the new content
// was written, may have been taken since by another image's: the repair then goes its usual
// way, which moves that file first.
void PlaceRepair(RunState& rs, ImageWork& w, const TNesHdr& hdr, PendingRewrite& pending) {
  if (w.taken_unread) {
    return;  // the new content is dropped with the batch
  }
  FileResult result = pending.Place();
  if (result == FileResult::FromCode(EEXIST) && rs.cfg.backup == Backup::kKeep) {
    result = Rewrite(rs, w, ActionKind::kRepairHeader,
                     [&](Backup backup) { return RepairHeader(w.path, hdr, backup); });
  } else {
    result = RewriteReported(rs, w, ActionKind::kRepairHeader, result);
  }
  RepairDone(rs, w, result, ArchiveProblem::kNone);
}

}  // namespace

void RepairStep(RunState& rs, ImageWork& w, RepairWait wait) {
  if (RefusedInSevenZip(rs, w, "Unable to repair ")) {
    return;
  }
  if (w.headerless) {
    GiveHeaderStep(rs, w);
    return;
  }
  const TNesHdr hdr = HeaderToWrite(w.FileHdr, w.DbHdr, w.record_header);
  std::unique_ptr<PendingRewrite> pending;
  if (wait == RepairWait::kForBatch && rs.rewrites != nullptr && w.entry.empty()) {
    pending = std::make_unique<PendingRewrite>();
  }
  ArchiveProblem problem = ArchiveProblem::kNone;
  const FileResult result =
      w.entry.empty()
          ? Rewrite(
                rs, w, ActionKind::kRepairHeader,
                [&](Backup backup) { return RepairHeader(w.path, hdr, backup, pending.get()); },
                {}, pending.get())
          : RewriteEntry(
                rs, w, ActionKind::kRepairHeader,
                [&hdr](std::string& bytes) { return RepairHeaderInMemory(bytes, hdr); }, "",
                problem);
  if (pending != nullptr && pending->Waiting()) {
    // `w` lives until its image's end is told, which comes after this in the held output.
    rs.rewrites->Add(std::move(pending), [&rs, &w, hdr](PendingRewrite& waiting) {
      PlaceRepair(rs, w, hdr, waiting);
    });
    return;
  }
  if (result.kind() == FileResult::Kind::kNothingToDo) {
    return;  // the entry holds that header already
  }
  RepairDone(rs, w, result, problem);
}

void RenameStep(RunState& rs, ImageWork& w) {
  if (SplitsArchive(rs, w, "renamed")) {
    return;
  }
  RenameEntryStep(rs, w);
  SortPlace place{rs.CurDir, false};
  if (rs.cfg.cmd.Sort) {
    place = SortPlaceFor(rs, w);
  }
  const std::string dst = place.dir + w.TargetName + w.extension;
  if (MoveToPlace(rs, w, place, dst, ActionKind::kRename).moved()) {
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
  if (SplitsArchive(rs, w, "sorted")) {
    return;
  }
  const SortPlace place = SortPlaceFor(rs, w);
  if (MoveToPlace(rs, w, place, place.dir, ActionKind::kSortMove).failed()) {
    ++rs.counters.Unsorted;
  }
}

void DuplicateStep(RunState& rs, ImageWork& w, bool renamed) {
  if (SplitsArchive(rs, w, "moved to the duplicates")) {
    return;
  }
  if (renamed) {
    if (Reported(
            rs, w,
            MoveNumbering(rs, w.path, rs.cfg.settings.DIR_DUPLICATES + w.TargetName + w.extension),
            ActionKind::kDuplicateMove)
            .moved()) {
      ++rs.counters.Renamed;
      ++rs.counters.SecondCopiesMoved;
    }
    return;
  }
  if (Reported(rs, w, MoveNumbering(rs, w.path, rs.cfg.settings.DIR_DUPLICATES),
               ActionKind::kDuplicateMove)
          .moved()) {
    ++rs.counters.SecondCopiesMoved;
  }
}

void CompanionStep(RunState& rs, const ImageWork& w) {
  if (!w.entry.empty() && !w.archive_whole) {
    return;  // the archive was not renamed
  }
  for (const std::string* dir : {&rs.cfg.settings.DIR_SAVESTATES, &rs.cfg.settings.DIR_PATCHES}) {
    if (!dir->empty()) {
      RenameCompanions(w.path, w.TargetName, *dir);
    }
  }
}

}  // namespace kelvap
