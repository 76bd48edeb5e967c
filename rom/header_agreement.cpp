/*
 * Judges an image's header against its record and builds the header a repair writes. HeaderToWrite
 * reuses HeaderAgrees so that an agreeing NES 2.0 header is kept untouched.
 */
#include "rom/header_agreement.hpp"

namespace kelvap {

namespace {

// Bits 2-3 of byte 7 give the header format, and the value 0x08 in them marks NES 2.0.
constexpr std::uint8_t kFormatBits = 0x0C;
constexpr std::uint8_t kNes20Bits = 0x08;

}  // namespace

bool HeaderAgrees(const TNesHdr& file, const TNesHdr& db, RecordHeader known) {
  if (known == RecordHeader::kUnknown) {
    return true;
  }
  const HeaderBytes db_bytes = db.EncodeHeader();
  // An iNES 1.0 image holds nothing beyond the record's fields, so all 16 encoded bytes must
  // match.
  if (known == RecordHeader::kWhole || !file.IsNes20()) {
    return file.SameHeader(db_bytes);
  }
  const HeaderBytes file_bytes = file.EncodeHeader();
  // Sizes are compared as byte counts, so a NES 2.0 size in exponent form can equal the record's
  // plain bank count.
  return file.PrgRomBytes() == db.PrgRomBytes() && file.ChrRomBytes() == db.ChrRomBytes() &&
         file_bytes[6] == db_bytes[6] &&
         (file_bytes[7] & ~kFormatBits) == (db_bytes[7] & ~kFormatBits);
}

TNesHdr HeaderToWrite(const TNesHdr& file, const TNesHdr& db, RecordHeader known) {
  if (known == RecordHeader::kUnknown) {
    return file;
  }
  if (known == RecordHeader::kWhole || !file.IsNes20()) {
    return db;
  }
  if (HeaderAgrees(file, db, RecordHeader::kINes10Fields)) {
    return file;
  }
  TNesHdr merged = file;
  if (merged.MapperByte != db.MapperByte) {
    merged.Reserved[0] = 0;
  }
  merged.PrgCount = db.PrgCount;
  merged.ChrCount = db.ChrCount;
  merged.Reserved[1] = 0;  // the record's counts are plain 8-bit counts
  merged.Mirroring = db.Mirroring;
  merged.Battery = db.Battery;
  merged.Trainer = db.Trainer;
  merged.FourScreen = db.FourScreen;
  merged.MapperByte = db.MapperByte;
  // Byte 7 is taken from the record except for its format bits, which are forced to NES 2.0 so the
  // merged header keeps its form.
  merged.SystemBits = static_cast<std::uint8_t>((db.SystemBits & ~kFormatBits) | kNes20Bits);
  return merged;
}

}  // namespace kelvap
