#include "rom/header_difference.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace kelvap {

namespace {

constexpr std::uint8_t kConsoleBits = 0x03;
constexpr std::uint8_t kFormatBits = 0x0C;
constexpr std::uint8_t kExtendedConsole = 0x03;

class Fields {
 public:
  void Note(bool differs, const char* name) {
    if (differs) {
      names_.emplace_back(name);
    }
  }
  std::vector<std::string> Take() { return std::move(names_); }
  [[nodiscard]] bool Empty() const { return names_.empty(); }

 private:
  std::vector<std::string> names_;
};

// The mapper number as the header's own format states it: 12 bits for NES 2.0, 8 otherwise
// (the VS bit adds nothing here; it is the console type).
int StatedMapper(const TNesHdr& h) {
  return h.IsNes20() ? ((h.Reserved[0] & 0x0F) << 8) | h.MapperByte : h.MapperByte;
}

// Sizes and the flags of byte 6, which every form states alike.
void SizesAndFlags(const TNesHdr& file, const TNesHdr& db, Fields& out) {
  out.Note(file.PrgRomBytes() != db.PrgRomBytes(), "PRG size");
  out.Note(file.ChrRomBytes() != db.ChrRomBytes(), "CHR size");
  out.Note(file.Mirroring != db.Mirroring, "mirroring");
  out.Note(file.Battery != db.Battery, "battery");
  out.Note(file.Trainer != db.Trainer, "trainer");
  out.Note(file.FourScreen != db.FourScreen, "four-screen");
}

// Both headers NES 2.0: every field of the format.
Fields Nes20Differences(const TNesHdr& file, const TNesHdr& db) {
  Fields out;
  const Nes20Fields f = file.Nes20();
  const Nes20Fields d = db.Nes20();
  out.Note(StatedMapper(file) != StatedMapper(db), "mapper");
  out.Note(f.Submapper != d.Submapper, "submapper");
  SizesAndFlags(file, db, out);
  out.Note(
      f.ConsoleType != d.ConsoleType || (d.ConsoleType != 0 && f.ConsoleDetail != d.ConsoleDetail),
      "console type");
  out.Note(f.PrgRam != d.PrgRam || f.PrgNvram != d.PrgNvram || f.ChrRam != d.ChrRam ||
               f.ChrNvram != d.ChrNvram,
           "RAM");
  out.Note(f.Timing != d.Timing, "timing");
  out.Note(f.MiscRoms != d.MiscRoms, "misc ROMs");
  out.Note(f.ExpansionDevice != d.ExpansionDevice, "expansion device");
  return out;
}

// What an iNES 1.0 header states (bytes 4-7, and bytes 8-15 left clean), compared with the
// record. `whole_mapper`: the record states the whole mapper number, which an iNES 1.0 header
// can hold only below 256.
Fields Ines10Differences(const TNesHdr& file, const TNesHdr& db, bool whole_mapper) {
  Fields out;
  out.Note(whole_mapper ? StatedMapper(file) != StatedMapper(db) : file.MapperByte != db.MapperByte,
           "mapper");
  SizesAndFlags(file, db, out);
  const int file_console = file.SystemBits & kConsoleBits;
  const int db_console = db.SystemBits & kConsoleBits;
  // An extended console type has no iNES 1.0 bits: a plain console is all such a header can say.
  const bool unstateable = db.IsNes20() && db_console == kExtendedConsole && file_console == 0;
  out.Note(file_console != db_console && !unstateable, "console type");
  if (!file.IsNes20()) {
    const int db_format = db.IsNes20() ? 0 : db.SystemBits & kFormatBits;
    out.Note((file.SystemBits & kFormatBits) != db_format, "header format");
    const bool db_clean = db.IsNes20() || db.ReservedClean();
    out.Note(db_clean ? !file.ReservedClean() : file.Reserved != db.Reserved, "reserved bytes");
  }
  return out;
}

}  // namespace

HeaderDifference CompareHeader(const TNesHdr& file, const TNesHdr& db, RecordHeader known) {
  HeaderDifference result;
  if (HeaderAgrees(file, db, known)) {
    return result;
  }
  const bool exact_nes20 = known == RecordHeader::kWhole && db.IsNes20();
  Fields fields = exact_nes20 && file.IsNes20() ? Nes20Differences(file, db)
                                                : Ines10Differences(file, db, exact_nes20);
  if (exact_nes20 && !file.IsNes20() && fields.Empty()) {
    result.verdict = HeaderVerdict::kOlderForm;
    return result;
  }
  // Bits no field names (unused bits of a NES 2.0 byte) still make the header differ.
  fields.Note(fields.Empty(), "other bits");
  result.verdict = HeaderVerdict::kWrong;
  result.fields = fields.Take();
  return result;
}

std::string DifferenceWords(const HeaderDifference& difference) {
  switch (difference.verdict) {
    case HeaderVerdict::kAgrees:
      return {};
    case HeaderVerdict::kOlderForm:
      return "older form";
    case HeaderVerdict::kWrong:
      break;
  }
  std::string words;
  const char* separator = "";
  for (const std::string& field : difference.fields) {
    words += separator + field;
    separator = ", ";
  }
  return words;
}

}  // namespace kelvap
