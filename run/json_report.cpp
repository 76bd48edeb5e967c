/*
 * Builds the JSON Lines report from the events a run sends to a ReportSink. FileTaken opens an
 * image's collection, and Action and Failure add to that image's lists or, outside an image, to
 * the run's own. ImageEnded then either writes the image's line or moves its entries to the run's
 * lists. Summary fills the counters, and RunEnded adds the run's actions and failures to the
 * summary and writes it as the last line. Lines go straight to the screen, or are kept in memory
 * and put into the file in one commit at RunEnded.
 */
#include "run/json_report.hpp"

#include <nlohmann/json.hpp>

#include "files/atomic_file.hpp"
#include "files/fatal_io_error.hpp"

namespace kelvap {

namespace {

// Objects keep their fields in the order written, for a reader's eye.
using Json = nlohmann::ordered_json;

// Two lowercase digits per byte, high half first: the bytes 0x0A 0xFF give "0aff", and an empty
// input gives an empty string.
template <typename Bytes>
std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const auto byte : bytes) {
    // Going through unsigned char keeps a negative char such as -1 at 255, so both indexes stay
    // within 0 to 15.
    const auto value = static_cast<unsigned char>(byte);
    hex += kDigits[value >> 4];
    hex += kDigits[value & 0xF];
  }
  return hex;
}

std::string Dump(const Json& json, Json::error_handler_t invalid) {
  // Indent -1 writes no newlines, so each object fits on one JSON Lines line. ensure_ascii false
  // keeps valid UTF-8 as it is, and `invalid` decides what becomes of bytes that are not valid
  // UTF-8.
  return json.dump(-1, ' ', false, invalid);
}

// Sets `object[key]` to `text`. Text that is not valid UTF-8 is set with U+FFFD for each invalid
// byte, and whole, in hexadecimal, as `key` + "_bytes".
void PutText(Json& object, const std::string& key, const std::string& text) {
  const std::string replaced = Dump(Json(text), Json::error_handler_t::replace);
  // The two dumps differ only when the text holds invalid UTF-8: replacing inserts U+FFFD where
  // ignoring drops the byte, while valid text dumps the same both ways.
  if (replaced == Dump(Json(text), Json::error_handler_t::ignore)) {
    object[key] = text;
    return;
  }
  object[key] = Json::parse(replaced);
  object[key + "_bytes"] = Hex(text);
}

// A message: invalid bytes replaced, the paths it names are whole in their own fields.
Json MessageText(const std::string& text) {
  // Unlike PutText, no "_bytes" field is added, so the invalid bytes of a message are lost.
  return Json::parse(Dump(Json(text), Json::error_handler_t::replace));
}

std::string_view StatusName(Status status) {
  switch (status) {
    case Status::kNone:
      return "listed";
    case Status::kBlank:
      return "database_line";
    case Status::kUnknown:
      return "unknown";
    case Status::kFound:
      return "found";
    case Status::kBadHeader:
      return "bad_header";
    case Status::kBadName:
      return "bad_name";
    case Status::kDuplicate:
      return "duplicate";
    case Status::kBadDump:
      return "bad_dump";
    case Status::kOlderHeader:
      return "older_header";
    case Status::kHeaderless:
      return "headerless";
  }
  // Reached only by a Status value outside the cases above, which gets an empty name.
  return "";
}

Json Nes20Object(const Nes20Fields& f) {
  static constexpr const char* kTiming[] = {"ntsc", "pal", "multiple", "dendy"};
  static constexpr const char* kConsole[] = {"nes", "vs_system", "playchoice_10", "extended"};
  Json json;
  json["submapper"] = f.Submapper;
  json["prg_ram_bytes"] = f.PrgRam;
  json["prg_nvram_bytes"] = f.PrgNvram;
  json["chr_ram_bytes"] = f.ChrRam;
  json["chr_nvram_bytes"] = f.ChrNvram;
  // Masking with 3 keeps the index within the four names, whatever value the field holds.
  json["timing"] = kTiming[f.Timing & 3];
  json["console_type"] = kConsole[f.ConsoleType & 3];
  json["console_detail"] = f.ConsoleDetail;
  json["misc_roms"] = f.MiscRoms;
  json["expansion_device"] = f.ExpansionDevice;
  return json;
}

Json HeaderObject(const TNesHdr& h) {
  Json json;
  json["bytes"] = Hex(h.EncodeHeader());
  json["format"] = h.IsNes20() ? "nes2.0" : "ines";
  json["mapper"] = h.MapperNumber();
  json["prg_rom_bytes"] = h.PrgRomBytes();
  json["chr_rom_bytes"] = h.ChrRomBytes();
  json["mirroring"] = h.Mirroring != 0 ? "vertical" : "horizontal";
  json["battery"] = h.Battery != 0;
  json["trainer"] = h.Trainer != 0;
  json["four_screen"] = h.FourScreen != 0;
  if (h.IsNes20()) {
    json["nes2"] = Nes20Object(h.Nes20());
  } else {
    // These bits are reported only for iNES headers; a NES 2.0 header carries its console type in
    // the "nes2" object instead.
    json["vs_unisystem"] = (h.SystemBits & 1) != 0;
    json["playchoice_10"] = (h.SystemBits & 2) != 0;
  }
  return json;
}

// An empty CRC text is written as null rather than "".
Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

// What is gathered for the next line: the image's changes and failures, the run's own, and the
// summary's counters.
struct JsonReport::Pending {
  // True from FileTaken until ImageEnded or RunEnded; it decides whether Action and Failure go to
  // the image's lists or to the run's.
  bool in_image = false;
  Json image_actions = Json::array();
  Json image_failures = Json::array();
  Json run_actions = Json::array();
  Json run_failures = Json::array();
  // Summary fills this object, and RunEnded adds the run's lists to it and writes it.
  Json summary = Json::object();
};

JsonReport::JsonReport(Screen& screen, bool preview)
    : screen_(&screen), preview_(preview), pending_(std::make_unique<Pending>()) {}

JsonReport::JsonReport(FileSystem& disk, std::string path, bool preview)
    : disk_(&disk), path_(std::move(path)), preview_(preview),
      pending_(std::make_unique<Pending>()) {}

JsonReport::~JsonReport() = default;

std::string JsonReport::Open() {
  // A report on the screen needs no check.
  if (disk_ == nullptr) {
    return "";
  }
  ScopedFileSystem on_disk(*disk_);
  // The absolute path is stored, and both RunEnded and the error texts use it.
  path_ = disk_->AbsolutePath(path_);
  if (disk_->IsDirectory(path_)) {
    return "Cannot create " + path_ + ": a directory";
  }
  // A temporary file made and taken away again: the report can be put there at the end.
  AtomicFile probe(path_);
  if (const int code = probe.Open(); code != 0) {
    return "Cannot create " + path_ + ": " + SystemErrorText(code);
  }
  return "";
}

// On the screen each line appears at once; for a file, lines build up in lines_, which RunEnded
// writes.
void JsonReport::WriteLine(const std::string& line) {
  if (screen_ != nullptr) {
    screen_->Write(line + "\n");
    return;
  }
  // Kept until the end: a temporary file open meanwhile would be met by the run as a leftover.
  lines_ += line;
  lines_ += '\n';
}

void JsonReport::FileTaken(const std::string&) {
  // Fresh lists, so entries left from an earlier image never reach this one's line; the path
  // itself is not used.
  pending_->in_image = true;
  pending_->image_actions = Json::array();
  pending_->image_failures = Json::array();
}

void JsonReport::Action(const ActionReport& action) {
  Json json;
  json["kind"] = ActionName(action.kind);
  if (!action.source.empty()) {
    PutText(json, "source", action.source);
  }
  PutText(json, "destination", action.destination);
  json["planned"] = preview_;
  (pending_->in_image ? pending_->image_actions : pending_->run_actions).push_back(json);
}

void JsonReport::Failure(const std::string& text) {
  (pending_->in_image ? pending_->image_failures : pending_->run_failures)
      .push_back(MessageText(text));
}

void JsonReport::ImageEnded(const ImageFacts& facts) {
  Pending& p = *pending_;
  p.in_image = false;
  // A file that is not listed still has its actions and failures reported, in the summary line.
  if (!facts.listed) {
    // A file that is no listed image has no line: what befell it counts for the run.
    for (Json& action : p.image_actions) {
      p.run_actions.push_back(std::move(action));
    }
    for (Json& failure : p.image_failures) {
      p.run_failures.push_back(std::move(failure));
    }
    return;
  }
  Json json;
  json["type"] = "image";
  PutText(json, "path", facts.path);
  if (!facts.entry.empty()) {
    PutText(json, "entry", facts.entry);
  }
  // A negative size is written as null.
  json["size"] = facts.size >= 0 ? Json(facts.size) : Json(nullptr);
  json["header"] = HeaderObject(facts.header);
  json["data_crc"] = TextOrNull(facts.data_crc);
  json["prg_crc"] = TextOrNull(facts.prg_crc);
  json["status"] = StatusName(facts.status);
  json["problems"] = facts.problems;
  json["header_differences"] = facts.header_fields;
  if (facts.known) {
    Json record;
    PutText(record, "name", facts.record_name);
    PutText(record, "tag_letters", facts.tag_letters);
    record["tags"] = facts.tags;
    json["record"] = record;
  } else {
    json["record"] = nullptr;
  }
  json["actions"] = p.image_actions;
  json["failures"] = p.image_failures;
  // The replace handler keeps the dump from failing on invalid bytes in fields written as they
  // stand, such as problems or tags.
  WriteLine(Dump(json, Json::error_handler_t::replace));
}

void JsonReport::Summary(const Counters& c, long long elapsed_seconds) {
  Json& json = pending_->summary;
  json["type"] = "summary";
  json["preview"] = preview_;
  json["images"] = c.Images;
  json["found"] = c.Found;
  json["in_database"] = c.InDatabase;
  json["bad_chr"] = c.BadChr;
  json["repaired"] = c.Repaired;
  json["renamed"] = c.Renamed;
  json["resized"] = c.Resized;
  json["patched"] = c.Fixed;
  json["not_renamed"] = c.Unrenamed;
  json["not_sorted"] = c.Unsorted;
  json["sorted"] = c.Sorted;
  json["second_copies_moved"] = c.SecondCopiesMoved;
  json["backups_kept"] = c.BackupsKept;
  json["backups_beside"] = c.BackupsBeside;
  json["headers_to_repair"] = c.HeadersToRepair;
  json["older_headers"] = c.OlderHeaders;
  json["stopped"] = c.Stopped;
  json["elapsed_seconds"] = elapsed_seconds;
}

std::string JsonReport::RunEnded() {
  Pending& p = *pending_;
  p.in_image = false;
  // Without a prior Summary call, the summary line holds only its type and the run's lists.
  if (p.summary.empty()) {
    p.summary["type"] = "summary";
  }
  p.summary["actions"] = p.run_actions;
  p.summary["failures"] = p.run_failures;
  WriteLine(Dump(p.summary, Json::error_handler_t::replace));
  if (disk_ == nullptr) {
    return "";
  }
  ScopedFileSystem on_disk(*disk_);
  AtomicFile file(path_);
  // The content is written only if the temporary file opened, and a failed open or commit gives
  // the error text returned below.
  int code = file.Open();
  if (code == 0) {
    file.Write(lines_);
    code = file.Commit();
  }
  return code == 0 ? "" : "the JSON report was not written to " + path_ + ": " + SystemErrorText(code);
}

}  // namespace kelvap
