#pragma once
// "nesdbase.dat": one record per line, eight ";"-separated fields, loaded once at start-up into
// tables that grow as needed. An optional ninth field holds the record's full 16-byte header as
// 32 hex digits. A "?" before the checksum of field 1 marks a record whose header is not known:
// its header fields are empty and never read. Records are sorted by image checksum on loading
// (lines of equal checksum keep their file order), since the lookups bisect them, and numbered from
// 1 in that order. Field 9 of a "?" record holds the size of the image's data in bytes.
//
// Blank lines are passed over. A line that cannot be a record (field 1 does not start with an
// 8-digit checksum, or fewer than seven fields) is skipped and reported in LoadProblems. A DAT
// file (clrmamepro or XML) in the database's place loads as an empty database.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rom/ines_header.hpp"

namespace kelvap {

struct TNesDbRec {
  std::string ImageCrc;  // field 1, first 8 characters
  bool Seen = false;
  int FixIndex = 0;  // 0, or the number of this record's size fix
  std::string Name;  // field 3, first 255 characters, optional parts still marked
  std::array<std::uint8_t, 8> Header{};  // "NES" 0x1A, PRG, CHR, byte 6, byte 7
  std::string TagLetters;                // field 8, first 255 characters
  std::string PrgCrc;  // checksum part of field 2, to confirm what the index points at
  std::optional<HeaderBytes> FullHeader;  // field 9, when valid and agreeing with fields 4-7
  // False for a "?" record: the image is known, its header is not; Header is then the
  // signature alone.
  bool HeaderKnown = true;
  // Bytes of the image's data: what its header states, or field 9 of a "?" record; 0 when not
  // known.
  std::uint64_t DataSize = 0;
};

// The record's full header is a NES 2.0 one: an image's header is right only when it equals it.
[[nodiscard]] bool RecordHasExactHeader(const TNesDbRec& rec);

// What loading passed over, for one warning at start-up.
struct LoadProblems {
  int SkippedLines = 0;
  int FirstLine = 0;  // line number in the file of the first skipped line
  std::string FirstReason;
  std::string DatKind;  // not empty: the file is a DAT of this kind, and nothing was loaded
  bool Missing = false;  // there is no file at the database's name
};

struct Database {
  std::vector<TNesDbRec> records;         // record r is records[r - 1]
  std::vector<std::string> PrgCrcIndex;   // PRG checksum + record number, sorted
  // Record r's image checksum at r - 1, side by side: a search touches a few cache lines, not a
  // record each. Made with the index when the records are loaded.
  std::vector<std::array<char, 8>> ImageCrcKeys;
  std::vector<std::uint8_t> FixPrgCount;  // size fix k is element k - 1
  std::vector<std::uint8_t> FixChrCount;
  // The records' data sizes, sorted and distinct; 0 first when some record's is not known.
  std::vector<std::uint64_t> DataSizes;
  LoadProblems problems;
  int DbCount() const { return static_cast<int>(records.size()); }
  int FixCount() const { return static_cast<int>(FixPrgCount.size()); }
  TNesDbRec& Record(int r) { return records[static_cast<std::size_t>(r - 1)]; }
  const TNesDbRec& Record(int r) const { return records[static_cast<std::size_t>(r - 1)]; }
};

// Lines of a text file: LF ends a line, a CR before it is dropped. A last line without line
// end counts; an empty text has no lines. 0x1A is a byte like any other.
[[nodiscard]] std::vector<std::string_view> SplitTextLines(std::string_view text);

// Loads the database from text (lines end in CR LF or LF; a UTF-8 byte order mark is passed
// over). 0x1A ends nothing: a name that holds one must not hide the records after it.
[[nodiscard]] Database ParseDatabase(std::string_view text);
// The one line to show on standard error about what loading `path` passed over, or empty.
[[nodiscard]] std::string LoadWarning(const std::string& path, const LoadProblems& problems);
// The one line to show on standard error when `db` holds no record and nothing else said why:
// it tells how to make a database. Empty when there are records.
[[nodiscard]] std::string NoRecordsWarning(const std::string& path, const Database& db);
// Loads `path`. A missing or unreadable file gives an empty database; nothing is created. A
// directory, FIFO or device at `path`, or a file over 1 GB, throws UnusableFileError naming it; a
// read error on the open file throws FatalIoError.
[[nodiscard]] Database LoadDatabase(const std::string& path);

// Record number whose ImageCrc equals `crc`, or 0 (bisection over the sorted records).
[[nodiscard]] int FindByImageCrc(const Database& db, std::string_view crc);
// Record number whose PRG checksum equals `crc`, or 0 (bisection over the sorted index). An
// index entry whose record does not carry exactly that checksum (a malformed field 2) gives 0.
[[nodiscard]] int FindByPrgCrc(const Database& db, std::string_view crc);
// Record number of an image without a header: the record whose data has the checksum `crc` and,
// where the record knows it, is `size` bytes; or 0. A size fix never matches: it names a
// faulty dump.
[[nodiscard]] int FindHeaderless(const Database& db, std::string_view crc, std::uint64_t size);
// Whether a file of `size` bytes may be a record's data: one of their sizes, or when some
// record's is not known any size up to the largest image.
[[nodiscard]] bool SomeRecordHasDataSize(const Database& db, std::uint64_t size);
// Name of record `index` and its header with tags; an index out of range gives an empty name
// and a header of zero bytes.
void GetDbRecord(const Database& db, int index, std::string& name, TNesHdr& hdr);
// Resolves the "<...>" optional parts: keeps their text, or drops it when `drop`.
[[nodiscard]] std::string ResolveOptionalText(std::string text, bool drop);

}  // namespace kelvap
