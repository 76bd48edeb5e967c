#include "run/pipeline.hpp"

#include "database/tags.hpp"
#include "reports/header_details.hpp"
#include "reports/listing_line.hpp"
#include "rom/header_difference.hpp"
#include "rom/image_checksums.hpp"
#include "run/headerless.hpp"
#include "run/image_decisions.hpp"
#include "run/image_facts.hpp"
#include "run/placement.hpp"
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

// Whether the run may rewrite, rename or move an image (checksums find second copies, which
// are moved).
bool ChangesImages(const TNesCmdLine& cmd) {
  return cmd.Crc || cmd.Repair || cmd.Rename || cmd.Sort || cmd.Resize || cmd.Ips;
}

// Reads the header through the open that the checksums go on to use, and closes the image
// unless they follow.
void ReadAndFilter(RunState& rs, ImageWork& w, ImageReader& image) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  const bool data_follows = cmd.Crc && !HasHeaderFilters(cmd);
  const bool changes = ChangesImages(cmd);
  // A run that changes nothing reads each image with open, read and close: the listing said it
  // is a regular file, and its attribute matters only to a change (a report wants its size).
  const ByteFile::Mode mode =
      changes || rs.out.HasReports() ? ByteFile::Mode::kRead : ByteFile::Mode::kReadListed;
  const int opened = image.Open(w.path,
                                data_follows ? ImageReader::FirstRead::kHeaderAndData
                                             : ImageReader::FirstRead::kHeader,
                                mode);
  w.FileHdr.DecodeHeader(image.Header());
  // Every file handed over to a changing run becomes writable, listed or not. The attribute
  // comes with the open that reads the header, which saves a look-up per file.
  if (changes && (opened == 0 ? image.ReadOnlyAttribute()
                              : rs.fs.IsReadOnly(w.path).value_or(false))) {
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

// A resized or patched image is another file: its checksums are read again and looked up.
void LookUpRewritten(const RunState& rs, ImageWork& w) {
  ImageChecksumsWithPrgBytes(w.path, w.FileHdr.PrgRomBytes(), w.sums);
  FindRecord(rs, w);
}

// Checksums and look-up, then the changes that make a faulty dump a known one (resize, patch),
// then what the image is when still unknown.
void Identify(RunState& rs, ImageWork& w, ImageReader& image) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  image.Checksums(w.FileHdr.PrgRomBytes(), w.sums);
  FindRecord(rs, w);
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
void LookUp(RunState& rs, ImageWork& w, ImageReader& image) {
  const TNesCmdLine& cmd = rs.cfg.cmd;
  if (!w.headerless) {
    Identify(rs, w, image);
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
    w.TargetName = WithoutExtension(w.name);
  } else if (!cmd.DbaseMode) {
    if (!w.match.BadChr()) {
      ++rs.counters.InDatabase;
    }
    DeriveNames(rs.db, cmd, rs.cfg.settings, w.name, w);
    // Headers a run without -rep leaves as they are, for the summary.
    const HeaderRepair left = cmd.Repair ? HeaderRepair::kNone : HeaderRepairOf(w);
    rs.counters.HeadersToRepair += left == HeaderRepair::kWrong ? 1 : 0;
    rs.counters.OlderHeaders += left == HeaderRepair::kOlderForm ? 1 : 0;
  }
  w.status = StatusOf(w, cmd);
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
    const ListingText old = ListingOf(rs, w.name, w.OldHdr, " Resized", Status::kUnknown);
    rs.out.ResizedLine(old);
  }
  ListingText text;
  if (!cmd.DbaseMode) {
    text = ListingOf(rs, w.name, w.FileHdr, w.sums.FileCrc, w.status);
  } else {
    text.line = DatabaseLine(w.FileHdr, w.sums.FileCrc, w.sums.PrgCrc, WithoutExtension(w.name),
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
  const ListingText image = ListingOf(rs, w.name, w.FileHdr, w.sums.FileCrc, w.status);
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
void TakeImage(RunState& rs, ImageWork& w, ImageReader& image) {
  ReadAndFilter(rs, w, image);
  if (rs.cfg.cmd.Crc && w.Listed) {
    LookUp(rs, w, image);
  }
  if (!w.Listed) {
    return;
  }
  rs.out.ImageBegun(WithoutExtension(w.name));
  Judge(rs, w);
  EmitListing(rs, w);
  const ImagePlan plan = PlanFor(w, rs.cfg.cmd);
  if (plan.repair) {
    RepairStep(rs, w);
  }
  if (plan.note_header_unknown) {
    rs.out.ImageNote(kHeaderNotKnown);
  }
  if (plan.rename) {
    RenameStep(rs, w);
  }
  if (plan.extended_info) {
    EmitExtended(rs, w);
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
  ImageWork w;
  w.name = name;
  w.path = rs.CurDir + name;
  rs.out.FileTaken(w.path);
  ImageReader image;
  TakeImage(rs, w, image);
  rs.out.ImageEnded(FactsOf(rs, w, image.SizeAtOpen()));
}

}  // namespace kelvap
