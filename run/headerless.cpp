/*
 * Looks up files without the iNES signature by the checksum of all their bytes. MayBeHeaderless
 * makes it worth the work: checksums on, a non-empty database, and a size that is some record's
 * data size or not known. IdentifyHeaderless takes the checksums and hands them to
 * MatchHeaderless. On a match, MatchHeaderless fills `w` with the record, the checksums and a
 * listed header.
 */
#include "run/headerless.hpp"

#include <algorithm>
#include <cstdint>

#include "rom/headerless_image.hpp"

namespace kelvap {

namespace {

// The header a headerless image is listed with: the record's, or the data as banks.
TNesHdr ListedHeader(const Database& db, int record, std::uint64_t data_size) {
  // Built only through one of the two branches below, so the caller always gets a decoded header.
  TNesHdr hdr;
  if (db.Record(record).HeaderKnown) {
    std::string name;
    GetDbRecord(db, record, name, hdr);
    return hdr;
  }
  // The data laid out as banks behind the iNES signature, so DecodeHeader reads it like a file's
  // own header.
  HeaderBytes bytes{'N', 'E', 'S', 0x1A};
  // Whole PRG banks first; what is left below one PRG bank is counted in CHR banks. Each count is
  // capped at 0xFF, the most its header byte holds.
  bytes[4] = static_cast<std::uint8_t>(std::min<std::uint64_t>(data_size / kPrgBankSize, 0xFF));
  bytes[5] = static_cast<std::uint8_t>(
      std::min<std::uint64_t>(data_size % kPrgBankSize / kChrBankSize, 0xFF));
  hdr.DecodeHeader(bytes);
  return hdr;
}

}  // namespace

bool MayBeHeaderless(const RunState& rs, std::uint64_t size) {
  // A size of 0 is not known, so it passes on the other checks alone.
  return rs.cfg.cmd.Crc && rs.db.DbCount() > 0 && (size == 0 || SomeRecordHasDataSize(rs.db, size));
}

bool IdentifyHeaderless(const RunState& rs, ImageWork& w, ImageReader& image) {
  if (!MayBeHeaderless(rs, image.SizeAtOpen())) {
    image.Close();
    return false;
  }
  ImageSums sums;
  // PRG size 0: only the data checksum is looked up.
  image.Checksums(0, sums);
  return MatchHeaderless(rs, w, image.Header(), sums);
}

bool MatchHeaderless(const RunState& rs, ImageWork& w, const HeaderBytes& first,
                     const ImageSums& sums) {
  // A file no bigger than a header holds no data to find.
  if (sums.FileSize <= static_cast<std::int64_t>(kHeaderSize)) {
    return false;
  }
  const auto data_size = static_cast<std::uint64_t>(sums.FileSize);
  const std::string crc = WholeFileCrc(first, sums);
  const int record = FindHeaderless(rs.db, crc, data_size);
  if (record == 0) {
    return false;
  }
  w.headerless = true;
  w.extension = ImageExtension(JudgedName(w));
  w.match = DbMatch::ByImageCrc(record);
  // The CRC of all the bytes stands as the data CRC. The PRG CRC is the record's, since the file
  // gives no split.
  w.sums = ImageSums{crc, rs.db.Record(record).PrgCrc, false, "", sums.FileSize};
  w.FileHdr = ListedHeader(rs.db, record, data_size);
  return true;
}

}  // namespace kelvap
