#include "run/pipeline.hpp"

#include <algorithm>
#include <memory>
#include <numeric>

#include "database/tags.hpp"
#include "files/fatal_io_error.hpp"
#include "files/path_list.hpp"
#include "reports/header_details.hpp"
#include "reports/listing_line.hpp"
#include "rom/header_difference.hpp"
#include "rom/headerless_image.hpp"
#include "rom/image_checksums.hpp"
#include "run/entry_image.hpp"
#include "run/headerless.hpp"
#include "run/image_decisions.hpp"
#include "run/image_facts.hpp"
#include "run/journal.hpp"
#include "run/placement.hpp"
#include "run/rewrite_batch.hpp"
#include "run/target_name.hpp"

namespace kelvap {

namespace {

std::string WithoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Header and listing filters of "-m" and "-f".
bool PassesFilters(const TNesCmdLine& cmd, const TNesHdr& h) {
  if (!h.IsINes()) {
    return false;
  }
  if (cmd.MapperFilter >= 0 && h.MapperNumber() != cmd.MapperFilter) {
    return false;
  }
  return !((cmd.FilterHorizontal && h.Mirroring == 1) || (cmd.FilterVertical && h.Mirroring == 0) ||
           (cmd.FilterBattery && h.Battery == 0) || (cmd.FilterTrainer && h.Trainer == 0) ||
           (cmd.FilterFourScreen && h.FourScreen == 0));
}

// Whether "-m" or "-f" may pass over a file after its header alone: its data is then read only
// once the header has passed.
bool HasHeaderFilters(const TNesCmdLine& cmd) {
  return cmd.MapperFilter >= 0 || cmd.FilterHorizontal || cmd.FilterVertical || cmd.FilterBattery ||
         cmd.FilterTrainer || cmd.FilterFourScreen;
}

// Where the image in hand is read from: a loose file, or an entry of an open archive.
struct ImageInput {
  ImageReader file;
  EntryImage* entry = nullptr;
};

// The archive and the entry, as a failure names them.
std::string EntryPlace(const ImageWork& w) { return w.path + ", entry " + w.entry; }

// The archive cannot give the entry: it is reported, and neither listed nor changed.
void EntryFailure(RunState& rs, ImageWork& w, ArchiveProblem problem) {
  rs.out.Failure(EntryPlace(w) + ": " + ArchiveProblemText(problem));
  w.Listed = false;
}

// The entry's header and filters. An entry without the iNES signature is looked up by the
// checksum of all its bytes as a loose file is.
void ReadEntryAndFilter(RunState& rs, ImageWork& w, EntryImage& entry) {
  if (const ArchiveProblem problem = entry.ReadHeader(); problem != ArchiveProblem::kNone) {
    EntryFailure(rs, w, problem);
    return;
  }
  w.FileHdr.DecodeHeader(entry.Header());
  if (!w.FileHdr.IsINes() && MayBeHeaderless(rs, entry.Member().size)) {
    ImageSums sums;
    if (const ArchiveProblem problem = entry.Checksums(0, false, sums);
        problem != ArchiveProblem::kNone) {
      EntryFailure(rs, w, problem);
      return;
    }
    (void)MatchHeaderless(rs, w, entry.Header(), sums);
  }
  if (w.FileHdr.IsINes()) {
    ++rs.counters.Images;
  }
  w.Listed = PassesFilters(rs.cfg.cmd, w.FileHdr);
}

// Whether the run may rewrite, rename or move an image (checksums find second copies, which
// are moved).
bool ChangesImages(const TNesCmdLine& cmd) {
  return cmd.Crc || cmd.Repair || cmd.Rename || cmd.Sort || cmd.Resize || cmd.Ips;
}

// Reads the header through the open that the checksums go on to use, and closes the image
// unless they follow.
void ReadAndFilter(RunState& rs, ImageWork& w, ImageInput& input) {
  if (input.entry != nullptr) {
    ReadEntryAndFilter(rs, w, *input.entry);
    return;
  }
  ImageReader& image = input.file;
  const TNesCmdLine& cmd = rs.cfg.cmd;
  const bool data_follows = cmd.Crc && !HasHeaderFilters(cmd);
  const bool changes = ChangesImages(cmd);
  // A run that changes nothing reads each image with open, read and close: the listing said it
  // is a regular file, and its attribute matters only to a change (a report wants its size).
  const ByteFile::Mode mode =
      changes || rs.out.HasReports() ? ByteFile::Mode::kRead : ByteFile::Mode::kReadListed;
  const int opened = image.Open(
      w.path,
      data_follows ? ImageReader::FirstRead::kHeaderAndData : ImageReader::FirstRead::kHeader,
      mode);
  w.FileHdr.DecodeHeader(image.Header());
  // Every file handed over to a changing run becomes writable, listed or not. The attribute
  // comes with the open that reads the header, which saves a look-up per file.
  if (changes &&
      (opened == 0 ? image.ReadOnlyAttribute() : rs.fs.IsReadOnly(w.path).value_or(false))) {
    (void)rs.fs.ClearReadOnly(w.path);
  }
  if (!w.FileHdr.IsINes()) {
    (void)IdentifyHeaderless(rs, w, image);
  }
  if (w.FileHdr.IsINes()) {
    ++rs.counters.Images;
  }
  w.Listed = PassesFilters(cmd, w.FileHdr);
  if (!cmd.Crc || !w.Listed) {
    image.Close();
  }
}

// An image the database does not know by its checksum: a bad dump by its size, or one with bad
// CHR banks when its PRG checksum is known.
void JudgeUnknown(RunState& rs, ImageWork& w) {
  if (BadDumpBySize(w.match, w.FileHdr, w.sums)) {
    w.kind.bad_dump = true;
  }
  w.match = DbMatch::ByPrgCrc(FindByPrgCrc(rs.db, w.sums.PrgCrc));
  if (w.match.BadChr()) {
    w.kind.bad_dump = true;
    ++rs.counters.BadChr;
  }
}

void JudgeDuplicate(const RunState& rs, ImageWork& w) {
  const bool seen = w.match.Known() && rs.db.Record(w.match.Record()).Seen;
  switch (SecondCopyOf(w.match, seen, rs.cfg.cmd.Sort)) {
    case SecondCopy::kNo:
      break;
    case SecondCopy::kYes:
      w.Duplicate = true;
      break;
    case SecondCopy::kUnlessJustMoved:
      w.Duplicate = MovedBeforeTheRun(rs.fs.ModifiedTime(w.path), rs.StartTime);
      break;
  }
}

// The image's record by the checksum of its data.
void FindRecord(const RunState& rs, ImageWork& w) {
  w.match = DbMatch::ByImageCrc(FindByImageCrc(rs.db, w.sums.FileCrc));
  if (w.match.Known() || !w.sums.OddSize) {
    return;
  }
  // Data that ends in part of an 8 KB unit may be a dump of that size: found by the checksum of
  // all of it, those last bytes are the dump's own and no fault.
  if (const int whole = FindByImageCrc(rs.db, w.sums.WholeCrc); whole > 0) {
    w.match = DbMatch::ByImageCrc(whole);
    w.sums.FileCrc = w.sums.WholeCrc;
    w.sums.OddSize = false;
  }
}

// The journal of the run records a change of the image with the size and checksum just read,
// instead of reading the image again.
void TellJournal(const RunState& rs, const ImageWork& w) {
  if (rs.journaling != nullptr && w.entry.empty() && !w.sums.ContentCrc.empty()) {
    rs.journaling->KnownContent(w.path, w.sums.FileSize, w.sums.ContentCrc);
  }
}

// A resized or patched image is another file (or entry of the new archive): its checksums are
// read again and looked up.
void LookUpRewritten(RunState& rs, ImageWork& w) {
  if (w.entry.empty()) {
    ImageChecksumsWithPrgBytes(w.path, w.FileHdr.PrgRomBytes(), w.sums);
    TellJournal(rs, w);
  } else if (const ArchiveProblem problem =
                 ArchivedEntrySums(w.path, w.entry, w.FileHdr.PrgRomBytes(), w.sums);
             problem != ArchiveProblem::kNone) {
    EntryFailure(rs, w, problem);
  }
  FindRecord(rs, w);
}

// An entry's checksums and record. A zip entry is first looked up by the data checksum its
// stored CRC gives; one the database does not know by that is read whole, as its PRG checksum
// and the judgement of an unknown image need every byte, and so do the database-line modes.
void FindEntryRecord(RunState& rs, ImageWork& w, EntryImage& entry) {
  const std::uint64_t prg_bytes = w.FileHdr.PrgRomBytes();
  ArchiveProblem problem = entry.Checksums(prg_bytes, !rs.cfg.cmd.DbaseMode, w.sums);
  if (problem == ArchiveProblem::kNone) {
    FindRecord(rs, w);
    if (entry.Quick() && !w.match.Known()) {
      problem = entry.Checksums(prg_bytes, false, w.sums);
      FindRecord(rs, w);
    }
  }
  if (problem != ArchiveProblem::kNone) {
    EntryFailure(rs, w, problem);
  }
}

// Checksums and look-up, then the changes that make a faulty dump a known one (resize, patch),
// then what the image is when still unknown.
void Identify(RunState& rs, ImageWork& w, ImageInput& input) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  if (input.entry != nullptr) {
    FindEntryRecord(rs, w, *input.entry);
    if (!w.Listed) {
      return;
    }
  } else {
    input.file.Checksums(w.FileHdr.PrgRomBytes(), w.sums);
    TellJournal(rs, w);
    FindRecord(rs, w);
  }
  if (cmd.Resize || cmd.Ips) {
    CompleteRewrites(rs);  // changes made at once come after the waiting ones
  }
  if (cmd.Resize && ResizeStep(rs, w)) {
    LookUpRewritten(rs, w);
  }
  if (cmd.Ips && PatchStep(rs, w)) {
    LookUpRewritten(rs, w);
  }
  if (!w.match.Known()) {
    JudgeUnknown(rs, w);
  }
}

// What the image is, and whether it is a second copy. A headerless image was found by its
// checksum already, and is neither resized nor patched: both work on headered images.
void LookUp(RunState& rs, ImageWork& w, ImageInput& input) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  if (!w.headerless) {
    Identify(rs, w, input);
    if (!w.Listed) {
      return;
    }
  }
  JudgeDuplicate(rs, w);
  if (cmd.UnknownOnly) {
    w.Listed = !w.match.Known();
  }
}

// Names and header against the record, and the status they give.
void Judge(RunState& rs, ImageWork& w) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  ++rs.counters.Found;
  if (!w.match.Known()) {
    w.TargetName = WithoutExtension(JudgedName(w));
  } else if (!cmd.DbaseMode) {
    if (!w.match.BadChr()) {
      ++rs.counters.InDatabase;
    }
    DeriveNames(rs.db, cmd, rs.cfg.settings, JudgedName(w), w);
    // Headers a run without -rep leaves as they are, for the summary.
    const HeaderRepair left = cmd.Repair ? HeaderRepair::kNone : HeaderRepairOf(w);
    rs.counters.HeadersToRepair += left == HeaderRepair::kWrong ? 1 : 0;
    rs.counters.OlderHeaders += left == HeaderRepair::kOlderForm ? 1 : 0;
  }
  w.status = StatusOf(w, cmd);
}

// The name the listing shows: the file's; for an image in an archive the archive's, followed by
// ":" and the entry's stored name unless the two differ only in their extension.
std::string ShownName(const ImageWork& w) {
  if (w.entry.empty()) {
    return w.name;
  }
  const std::string entry = EntryFileName(w.entry);
  if (w.archive_whole && WithoutExtension(entry) == WithoutExtension(w.name)) {
    return w.name;
  }
  return w.name + ":" + w.entry;
}

// The listing line of a file as this run shows it.
ListingText ListingOf(const RunState& rs, const std::string& name, const TNesHdr& hdr,
                      const std::string& extra, Status status) {
  return FormatListingLine(name, hdr, rs.cfg.columns, extra, status, rs.cfg.name_width,
                           rs.cfg.sizes);
}

void EmitListing(RunState& rs, ImageWork& w) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  if (w.Resized && !cmd.DbaseMode) {
    const ListingText old = ListingOf(rs, ShownName(w), w.OldHdr, " Resized", Status::kUnknown);
    rs.out.ResizedLine(old);
  }
  ListingText text;
  if (!cmd.DbaseMode) {
    text = ListingOf(rs, ShownName(w), w.FileHdr, w.sums.FileCrc, w.status);
  } else {
    text.line =
        DatabaseLine(w.FileHdr, w.sums.FileCrc, w.sums.PrgCrc, WithoutExtension(JudgedName(w)),
                     cmd.Dbase2Mode ? DbaseForm::kQuoted : DbaseForm::kFields);
  }
  rs.out.ImageLine(text);
}

constexpr const char* kHeaderNotKnown = "     Header not known to the database: left as it is";

// The NES 2.0 fields of the image's header and of a full record header that differs from it,
// or that the record knows no header (unless -rep has said so already).
std::vector<std::string> HeaderNotes(const ImageWork& w, bool unknown_told) {
  std::vector<std::string> notes;
  if (w.FileHdr.IsNes20() && !w.headerless) {
    notes.push_back("     NES 2.0 image:    " + Nes20Details(w.FileHdr));
  }
  if (w.record_header == RecordHeader::kUnknown) {
    if (!unknown_told) {
      notes.push_back(kHeaderNotKnown);
    }
  } else if (w.DbHdr.IsNes20() && !w.FileHdr.SameHeader(w.DbHdr.EncodeHeader())) {
    notes.push_back("     NES 2.0 database: " + Nes20Details(w.DbHdr));
  }
  return notes;
}

void EmitExtended(RunState& rs, const ImageWork& w) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  const ListingText image = ListingOf(rs, ShownName(w), w.FileHdr, w.sums.FileCrc, w.status);
  ListingText db = FormatListingLine(w.TargetName, w.DbHdr, Columns::kHeader, "", Status::kBlank,
                                     rs.cfg.name_width, rs.cfg.sizes);
  db.line += ProblemMark(cmd, w);
  if (const std::string words = DifferenceWords(w.header_diff); !words.empty()) {
    db.line += " " + words;
  }
  rs.out.ExtendedInfo(image, db, HeaderNotes(w, cmd.Repair));
}

// The record is met: a later image of it in this run is a second copy. An image diverted into
// the duplicates directory, or found by its PRG checksum alone, does not count.
void MarkSeen(RunState& rs, const ImageWork& w) {
  if (w.match.Known() && w.mark_seen && !w.match.BadChr()) {
    rs.db.Record(w.match.Record()).Seen = true;
  }
}

}  // namespace

std::string DatabaseLine(const TNesHdr& h, const std::string& file_crc, const std::string& prg_crc,
                         const std::string& base_name, DbaseForm form) {
  const HeaderBytes b = h.EncodeHeader();
  if (form == DbaseForm::kFields) {
    return file_crc + ";" + prg_crc + ";" + base_name + ";" + std::to_string(b[6]) + ";" +
           std::to_string(b[7]) + ";" + std::to_string(h.PrgCount) + ";" +
           std::to_string(h.ChrCount);
  }
  std::string flags;
  flags += h.Mirroring ? 'V' : 'H';
  flags += h.Battery ? 'B' : '.';
  flags += h.Trainer ? 'T' : '.';
  flags += h.FourScreen ? '4' : '.';
  return "\"" + file_crc + "\",\"" + base_name + "\"," + std::to_string(h.MapperNumber()) + "," +
         std::to_string(h.Mirroring) + "," + std::to_string(h.Battery) + "," +
         std::to_string(h.Trainer) + "," + std::to_string(h.FourScreen) + ",\"" + flags + "\"," +
         std::to_string(h.PrgCount) + "," + std::to_string(h.ChrCount);
}

std::string ProblemMark(const TNesCmdLine& cmd, const ImageWork& w) {
  if (w.CantRepair) {
    return " Can't Repair";
  }
  if (w.CantRename) {
    return " Can't Rename";
  }
  // "Old": nothing is wrong, the header is only in the older form.
  const bool only_older = HeaderRepairOf(w) == HeaderRepair::kOlderForm && w.NameOk;
  std::string mark = only_older ? "   Old [----]" : "   Bad [----]";
  if (cmd.Rename && !w.NameOk) {
    mark = "   Ren [----]";
  }
  if (cmd.Repair && !w.HeaderOk) {
    mark = "   Rep [----]";
  }
  if (!w.NameOk) {
    mark[8] = 'N';
  }
  if (!w.HeaderOk) {
    mark[9] = w.header_diff.verdict == HeaderVerdict::kOlderForm ? 'O' : 'H';
  }
  if (w.FileHdr.Dirty()) {
    mark[10] = 'G';
  }
  if (w.sums.OddSize && w.record_header != RecordHeader::kUnknown) {
    mark[11] = 'T';
  }
  return mark;
}

namespace {

// The road of one file, from its header to its place on disk.
void TakeImage(RunState& rs, ImageWork& w, ImageInput& input) {
  ReadAndFilter(rs, w, input);
  if (rs.cfg.cmd.Crc && w.Listed) {
    LookUp(rs, w, input);
  }
  if (!w.Listed) {
    return;
  }
  rs.out.ImageBegun(WithoutExtension(ShownName(w)));
  Judge(rs, w);
  EmitListing(rs, w);
  const ImagePlan plan = PlanFor(w, rs.cfg.cmd);
  if (input.entry != nullptr && w.archive_whole) {
    input.entry->CloseArchive();  // what follows may move the archive
  }
  // A repair that is the image's only change waits for the batch; before any other change the
  // batch is completed, so that changes are made in the order of the images.
  const bool other_changes =
      plan.rename || plan.sort || plan.move_duplicate || plan.rename_companions;
  const bool repair_waits =
      plan.repair && !other_changes && w.entry.empty() && !w.headerless && rs.rewrites != nullptr;
  if ((plan.repair || other_changes) && !repair_waits) {
    CompleteRewrites(rs);
  }
  if (plan.repair) {
    RepairStep(rs, w, repair_waits ? RepairWait::kForBatch : RepairWait::kNo);
  }
  if (plan.note_header_unknown) {
    rs.out.ImageNote(kHeaderNotKnown);
  }
  if (plan.rename) {
    RenameStep(rs, w);
  }
  if (plan.extended_info) {
    // Its mark tells whether the repair was made, which a waiting one is only at its turn.
    rs.out.InTurn([&rs, &w] { EmitExtended(rs, w); });
  }
  if (plan.sort) {
    SortStep(rs, w);
  }
  if (plan.move_duplicate) {
    DuplicateStep(rs, w, plan.duplicate_renamed);
  }
  MarkSeen(rs, w);
  if (plan.rename_companions && !w.CantRename) {
    CompanionStep(rs, w);
  }
}

}  // namespace

void ProcessImage(RunState& rs, const std::string& name) {
  // Shared: a repair waiting for its batch finishes the image when the batch is complete.
  const auto w = std::make_shared<ImageWork>();
  w->name = name;
  w->path = rs.CurDir + name;
  rs.out.FileTaken(w->path);
  rs.out.InTurn([&rs, w] { w->taken_unread = rs.out.ReaderLeft(); });
  ImageInput input;
  TakeImage(rs, *w, input);
  // The image's facts once its changes are made, which a waiting repair makes later.
  rs.out.InTurn([&rs, w, size = input.file.SizeAtOpen()] {
    rs.out.ImageEnded(FactsOf(rs, *w, size));
  });
}

namespace {

// The archive as a whole cannot be read: reported once, as a file of its own.
void ArchiveFailure(RunState& rs, const std::string& path, const std::string& why) {
  rs.out.FileTaken(path);
  rs.out.Failure(path + ": " + why);
  rs.out.ImageEnded(ImageFacts{.path = path});
}

}  // namespace

void ProcessArchive(RunState& rs, const std::string& name, bool every_entry) {
  // Images in archives are taken one by one, their output not held.
  CompleteRewrites(rs);
  const std::string path = rs.CurDir + name;
  ArchiveReader archive;
  const int code = archive.Open(path, [&](std::string_view entry) {
    return every_entry || MatchPattern(rs.CurPattern, EntryFileName(std::string(entry)));
  });
  if (code != 0) {
    ArchiveFailure(rs, path, SystemErrorText(code));
    return;
  }
  if (archive.Problem() != ArchiveProblem::kNone) {
    ArchiveFailure(rs, path, ArchiveProblemText(archive.Problem()));
  }
  const std::vector<ArchiveMember>& members = archive.Members();
  // An archive of one image is taken as that image alone; its other entries go with it.
  std::vector<std::size_t> order;
  const std::optional<std::size_t> lone =
      archive.Problem() == ArchiveProblem::kNone ? LoneImage(archive) : std::nullopt;
  if (lone) {
    order.push_back(*lone);
  } else {
    order.resize(members.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return members[a].name < members[b].name;
    });
  }
  // A 7z that a change wrote as a zip is that zip for the entries after it.
  std::string archive_name = name;
  for (const std::size_t i : order) {
    if (rs.AbortRequested || rs.out.ReaderLeft()) {
      break;
    }
    ImageWork w;
    w.name = archive_name;
    w.path = rs.CurDir + archive_name;
    w.entry = members[i].name;
    w.archive_whole = lone.has_value();
    w.extension = ImageExtension(JudgedName(w));
    rs.out.FileTaken(w.path);
    EntryImage entry(archive, i, rs.cfg.verify_archives);
    ImageInput input;
    input.entry = &entry;
    if (members[i].problem != ArchiveProblem::kNone) {
      EntryFailure(rs, w, members[i].problem);
    } else {
      TakeImage(rs, w, input);
    }
    ImageFacts facts = FactsOf(rs, w, members[i].size);
    facts.entry = w.entry;
    rs.out.ImageEnded(facts);
    if (!w.archive_whole) {
      archive_name = w.name;
    }
  }
}

}  // namespace kelvap
