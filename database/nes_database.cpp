// Loading "nesdbase.dat" and the lookups over its tables.

#include "database/nes_database.hpp"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "database/tags.hpp"
#include "files/apply_order.hpp"
#include "files/byte_file.hpp"
#include "files/fatal_io_error.hpp"
#include "files/name_sort.hpp"
#include "files/path_list.hpp"
#include "naming/name_conversion.hpp"
#include "naming/printable_text.hpp"

namespace kelvap {

namespace {

constexpr std::size_t kCrcLength = 8;
constexpr std::size_t kMaxText = 255;
constexpr std::size_t kIndexLength = 13;
constexpr std::size_t kMinFields = 7;  // up to the CHR count; the tags may be missing
// A database of every image ever dumped takes a few megabytes.
constexpr std::uint64_t kMaxDatabaseBytes = std::uint64_t{1} << 30;

// Leading blanks skipped, an optional sign, then the leading digits; only the low 8 bits are
// kept, so the sum is taken modulo 256 and an endless digit run cannot overflow.
std::uint8_t ReadByteValue(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  unsigned value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = (value * 10 + static_cast<unsigned>(text[i] - '0')) & 0xFFu;
  }
  return static_cast<std::uint8_t>(negative ? (256u - value) & 0xFFu : value);
}

// The bank counts after the "*" of a size fix: "PRG,CHR", or only the CHR count.
void AddSizeFix(Database& db, std::string_view counts) {
  const std::size_t comma = counts.find(',');
  if (comma == std::string_view::npos) {
    db.FixPrgCount.push_back(0);
    db.FixChrCount.push_back(ReadByteValue(counts));
    return;
  }
  db.FixPrgCount.push_back(ReadByteValue(counts.substr(0, comma)));
  db.FixChrCount.push_back(ReadByteValue(counts.substr(comma + 1)));
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int HexValue(char c) {
  if (c <= '9') {
    return c - '0';
  }
  return (c | 0x20) - 'a' + 10;
}

bool StartsWithHex(std::string_view text, std::size_t digits) {
  if (text.size() < digits) {
    return false;
  }
  for (std::size_t i = 0; i < digits; ++i) {
    if (!IsHexDigit(text[i])) {
      return false;
    }
  }
  return true;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// The mark before the checksum of a record whose header is not known.
constexpr char kNoHeaderMark = '?';

bool HasNoHeaderMark(std::string_view line) { return !line.empty() && line[0] == kNoHeaderMark; }

// Why a line cannot be a record, or empty when it can.
std::string Unparsable(std::string_view line) {
  const auto fields = static_cast<std::size_t>(std::count(line.begin(), line.end(), ';')) + 1;
  std::string_view checksum = line.substr(0, line.find(';'));
  if (HasNoHeaderMark(checksum)) {
    checksum.remove_prefix(1);
  }
  if (!StartsWithHex(checksum, kCrcLength)) {
    return "field 1 is not an 8-digit checksum";
  }
  if (fields < kMinFields) {
    return std::to_string(fields) + (fields == 1 ? " field" : " fields") +
           " where at least 7 are needed";
  }
  return {};
}

// Field 9: the full header, taken only when it is one and agrees with fields 4-7, which older
// loaders read instead.
std::optional<HeaderBytes> FullHeaderOf(std::string_view text,
                                        const std::array<std::uint8_t, 8>& header) {
  HeaderBytes bytes{};
  if (text.size() != 2 * bytes.size() || !StartsWithHex(text, text.size())) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(HexValue(text[2 * i]) * 16 + HexValue(text[2 * i + 1]));
  }
  if (!std::equal(header.begin(), header.end(), bytes.begin())) {
    return std::nullopt;
  }
  return bytes;
}

// The record's header: its full one, or bytes 0-7 and zeros.
HeaderBytes HeaderBytesOf(const TNesDbRec& rec) {
  if (rec.FullHeader.has_value()) {
    return *rec.FullHeader;
  }
  HeaderBytes bytes{};
  std::copy(rec.Header.begin(), rec.Header.end(), bytes.begin());
  return bytes;
}

// Bytes of data a record's header states: the trainer, PRG and CHR ROM.
std::uint64_t DataSizeOf(const TNesDbRec& rec) {
  TNesHdr hdr;
  hdr.DecodeHeader(HeaderBytesOf(rec));
  return (hdr.Trainer == 1 ? kTrainerSize : 0) + hdr.PrgRomBytes() + hdr.ChrRomBytes();
}

// A whole decimal number of bytes, or 0.
std::uint64_t ReadSize(std::string_view text) {
  std::uint64_t n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || n > kMaxImageBytes) {
      return 0;
    }
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

void AddRecord(Database& db, std::string_view line) {
  TNesDbRec rec;
  rec.HeaderKnown = !HasNoHeaderMark(line);
  if (!rec.HeaderKnown) {
    line.remove_prefix(1);
  }
  const std::vector<std::string> fields = SplitFields(line, 8, ';');
  // Checksums are compared as lower-case text; a record written in capitals still matches.
  rec.ImageCrc = LowerAscii(fields[0].substr(0, kCrcLength));
  rec.PrgCrc = fields[1];
  const std::size_t star = fields[1].find('*');
  if (star != std::string::npos) {
    AddSizeFix(db, std::string_view(fields[1]).substr(star + 1));
    rec.FixIndex = db.FixCount();
    rec.PrgCrc.resize(star);
  }
  rec.PrgCrc = LowerAscii(rec.PrgCrc);
  rec.Name = CutAtCharacter(fields[2], kMaxText);
  rec.Header = {'N',
                'E',
                'S',
                0x1A,
                ReadByteValue(fields[5]),
                ReadByteValue(fields[6]),
                ReadByteValue(fields[3]),
                ReadByteValue(fields[4])};
  rec.TagLetters = CutAtCharacter(fields[7], kMaxText);
  rec.FullHeader = FullHeaderOf(fields[8], rec.Header);
  if (!rec.HeaderKnown) {
    // Whatever the header fields hold, no header is known: nothing may be judged or written
    // from them, and no PRG checksum can be trusted without the bank counts.
    rec.Header = {'N', 'E', 'S', 0x1A, 0, 0, 0, 0};
    rec.FullHeader.reset();
    rec.PrgCrc.clear();
    rec.DataSize = ReadSize(fields[8]);
  } else {
    rec.DataSize = DataSizeOf(rec);
  }
  db.records.push_back(std::move(rec));
}

void NoteSkipped(LoadProblems& problems, int line_number, std::string reason) {
  if (problems.SkippedLines++ == 0) {
    problems.FirstLine = line_number;
    problems.FirstReason = std::move(reason);
  }
}

// Lookups bisect the records, so they are put in checksum order; lines of equal checksum keep
// their order. The PRG index is built afterwards from the final record numbers.
void SortAndIndex(Database& db) {
  db.ImageCrcKeys.clear();
  db.ImageCrcKeys.reserve(db.records.size());
  for (const TNesDbRec& rec : db.records) {
    std::array<char, 8> key{};
    std::copy_n(rec.ImageCrc.begin(), std::min(rec.ImageCrc.size(), key.size()), key.begin());
    db.ImageCrcKeys.push_back(key);
  }
  // A database of records whose header is not known has them in a block of their own ("?"
  // sorts between the digits and the letters): sorted here by checksum, equal ones in their
  // order, through positions, so that the records move once and no second copy of them is
  // made.
  if (!std::is_sorted(db.ImageCrcKeys.begin(), db.ImageCrcKeys.end())) {
    std::vector<std::size_t> order = Positions(db.records.size());
    std::sort(order.begin(), order.end(), [&db](std::size_t a, std::size_t b) {
      return db.ImageCrcKeys[a] != db.ImageCrcKeys[b] ? db.ImageCrcKeys[a] < db.ImageCrcKeys[b]
                                                      : a < b;
    });
    std::vector<std::size_t> keys_order = order;
    ApplyOrder(db.records.data(), order);
    ApplyOrder(db.ImageCrcKeys.data(), keys_order);
  }
  for (int r = 1; r <= db.DbCount(); ++r) {
    db.PrgCrcIndex.push_back((db.Record(r).PrgCrc + std::to_string(r)).substr(0, kIndexLength));
  }
  if (db.DbCount() > 0) {
    SortNames(db.PrgCrcIndex, 0, db.DbCount() - 1, Extension::kCompared);
  }
  for (const TNesDbRec& rec : db.records) {
    db.DataSizes.push_back(rec.DataSize);
  }
  std::sort(db.DataSizes.begin(), db.DataSizes.end());
  db.DataSizes.erase(std::unique(db.DataSizes.begin(), db.DataSizes.end()), db.DataSizes.end());
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// A DAT file a user may have saved under the database's name: what it is, or empty.
std::string DatKindOf(std::string_view text) {
  if (StartsWith(text, kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  text.remove_prefix(start == std::string_view::npos ? text.size() : start);
  if (StartsWith(text, "<?xml") || StartsWith(text, "<datafile") || StartsWith(text, "<!DOCTYPE")) {
    return text.substr(0, 4096).find("<datafile") != std::string_view::npos
               ? "a DAT file in XML format"
               : "an XML file";
  }
  for (std::string_view word : {"clrmamepro", "game"}) {
    if (StartsWith(text, word)) {
      const std::size_t paren = text.find_first_not_of(" \t\r\n", word.size());
      if (paren != std::string_view::npos && text[paren] == '(') {
        return "a DAT file in clrmamepro format";
      }
    }
  }
  return {};
}

// Bisection over entries 1..count in ascending order of key(i): the entry that the probe
// sequence meets first among equal ones, or 0.
template <typename Key>
int Bisect(int count, std::string_view sought, Key key) {
  if (count <= 0) {
    return 0;
  }
  int lo = 1;
  int hi = count + 1;
  for (;;) {
    const int prev = lo;
    const int mid = lo + (hi - lo) / 2;
    const int order = key(mid).compare(sought);
    if (order == 0) {
      return mid;
    }
    if (order > 0) {
      hi = mid;
    } else {
      lo = mid;
    }
    if (mid == prev) {
      return 0;
    }
  }
}

// The record number after the checksum part of an index entry, or 0 when it is not a plain
// decimal number of a record.
int RecordNumberOf(std::string_view digits, int count) {
  if (digits.empty()) {
    return 0;
  }
  long long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || n > count) {
      return 0;
    }
    n = n * 10 + (c - '0');
  }
  return n <= count ? static_cast<int>(n) : 0;
}

}  // namespace

std::vector<std::string_view> SplitTextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    start = next;
  }
  return lines;
}

bool RecordHasExactHeader(const TNesDbRec& rec) {
  if (!rec.FullHeader.has_value()) {
    return false;
  }
  TNesHdr hdr;
  hdr.DecodeHeader(*rec.FullHeader);
  return hdr.IsNes20();
}

namespace {

// Builds a database from its text given in pieces of any size, so that a file is read a piece
// at a time and its whole text is never held. Whether the text is a DAT is judged on the first
// piece.
class DatabaseParser {
 public:
  explicit DatabaseParser(std::size_t expected_records) {
    db_.records.reserve(expected_records);  // one allocation, not regrowths that move them all
  }

  void Feed(std::string_view piece) {
    if (first_) {
      first_ = false;
      db_.problems.DatKind = DatKindOf(piece);
      if (StartsWith(piece, kByteOrderMark)) {
        piece.remove_prefix(kByteOrderMark.size());
      }
    }
    if (!db_.problems.DatKind.empty()) {
      return;
    }
    std::size_t start = 0;
    for (std::size_t end = piece.find('\n'); end != std::string_view::npos;
         end = piece.find('\n', start)) {
      if (carry_.empty()) {
        Line(piece.substr(start, end - start));
      } else {
        carry_.append(piece.substr(start, end - start));
        Line(carry_);
        carry_.clear();
      }
      start = end + 1;
    }
    carry_.append(piece.substr(start));
  }

  // The last line, when the text does not end in a line end; the records sorted and indexed.
  Database Finish() {
    if (!carry_.empty() && db_.problems.DatKind.empty()) {
      Line(carry_);
    }
    SortAndIndex(db_);
    return std::move(db_);
  }

 private:
  void Line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    ++line_number_;
    if (IsBlank(line)) {
      return;
    }
    if (std::string why = Unparsable(line); !why.empty()) {
      NoteSkipped(db_.problems, line_number_, std::move(why));
      return;
    }
    AddRecord(db_, line);
  }

  Database db_;
  bool first_ = true;
  std::string carry_;  // the start of a line that the piece before ended in
  int line_number_ = 0;
};

}  // namespace

Database ParseDatabase(std::string_view text) {
  DatabaseParser parser(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  parser.Feed(text);
  return parser.Finish();
}

std::string LoadWarning(const std::string& path, const LoadProblems& problems) {
  if (!problems.DatKind.empty()) {
    return path + " is " + problems.DatKind +
           ", not a database: no records loaded. Give it another name and build the database "
           "from it with: kelvap --import FILE";
  }
  if (problems.SkippedLines == 0) {
    return {};
  }
  return path + " line " + std::to_string(problems.FirstLine) + ": " + problems.FirstReason + "; " +
         std::to_string(problems.SkippedLines) + (problems.SkippedLines == 1 ? " line" : " lines") +
         " skipped";
}

std::string NoRecordsWarning(const std::string& path, const Database& db) {
  if (db.DbCount() > 0 || !db.problems.DatKind.empty()) {
    return {};  // a DAT in its place has a warning of its own, which says how to import it
  }
  return (db.problems.Missing ? "there is no database (no " + path + ")"
                              : path + " holds no record") +
         ": every image shows as unknown. Make the database from a DAT with: kelvap --import "
         "FILE.dat (see \"Files\" in the README)";
}

Database LoadDatabase(const std::string& path) {
  ByteFile file;
  if (const int code = file.Open(path, ByteFile::Mode::kRead); code != 0) {
    // Taken for an empty database, a directory or FIFO in its place would make every image
    // unknown without a word. Opening never waits on a FIFO.
    if (code == EISDIR || code == EINVAL) {
      throw UnusableFileError(path + " is " + NonRegularKind(path, code) +
                              ", not a database file: nothing was done");
    }
    // Nothing is created: an empty file would hide that a database must be imported. An
    // existing file that cannot be read is left as it is.
    Database db;
    db.problems.Missing = code == ENOENT;
    return db;
  }
  const std::uint64_t size = file.Size();
  if (size > kMaxDatabaseBytes) {
    // Read whole, such a file would exhaust memory long before it gave a record.
    throw UnusableFileError(path + " is " + std::to_string(size) +
                            " bytes, larger than any database (at most 1 GB): nothing was done");
  }
  // Read a piece at a time, as far as the size seen at the start: the whole text held at once
  // would cost a fresh page of memory for every 4 KB of it. Records are reserved for lines of
  // an ordinary length; a file of shorter ones grows the list.
  constexpr std::size_t kPiece = 65536;
  constexpr std::uint64_t kTypicalLine = 24;
  DatabaseParser parser(
      static_cast<std::size_t>(std::min<std::uint64_t>(size / kTypicalLine, 1u << 20)));
  std::string piece(kPiece, '\0');
  for (std::uint64_t left = size; left > 0;) {
    const std::size_t got =
        file.Read(piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece)));
    if (got == 0) {
      break;
    }
    parser.Feed(std::string_view(piece).substr(0, got));
    left -= got;
  }
  file.Close();
  return parser.Finish();
}

int FindByImageCrc(const Database& db, std::string_view crc) {
  return Bisect(db.DbCount(), crc, [&db](int i) {
    const std::array<char, 8>& key = db.ImageCrcKeys[static_cast<std::size_t>(i - 1)];
    return std::string_view(key.data(), key.size());
  });
}

int FindByPrgCrc(const Database& db, std::string_view crc) {
  const int found = Bisect(db.DbCount(), crc, [&db](int i) {
    return std::string_view(db.PrgCrcIndex[static_cast<std::size_t>(i - 1)]).substr(0, kCrcLength);
  });
  if (found == 0) {
    return 0;
  }
  const std::string_view entry = db.PrgCrcIndex[static_cast<std::size_t>(found - 1)];
  if (entry.size() <= kCrcLength) {
    return 0;  // a blank or short field 2: no record number after a checksum
  }
  const int r = RecordNumberOf(entry.substr(kCrcLength), db.DbCount());
  // A field 2 shorter or longer than a checksum makes the digits after position 8 name some
  // other record; such an entry counts as no match.
  return r > 0 && db.Record(r).PrgCrc == crc ? r : 0;
}

int FindHeaderless(const Database& db, std::string_view crc, std::uint64_t size) {
  const int r = FindByImageCrc(db, crc);
  if (r == 0 || db.Record(r).FixIndex > 0) {
    return 0;
  }
  const std::uint64_t known = db.Record(r).DataSize;
  return known == 0 || known == size ? r : 0;
}

bool SomeRecordHasDataSize(const Database& db, std::uint64_t size) {
  return !db.DataSizes.empty() && size <= kMaxImageBytes &&
         (db.DataSizes.front() == 0 ||
          std::binary_search(db.DataSizes.begin(), db.DataSizes.end(), size));
}

void GetDbRecord(const Database& db, int index, std::string& name, TNesHdr& hdr) {
  if (index < 1 || index > db.DbCount()) {
    name.clear();
    hdr.DecodeHeader(HeaderBytes{});
    return;
  }
  const TNesDbRec& rec = db.Record(index);
  name = rec.Name;
  hdr.DecodeHeader(HeaderBytesOf(rec));
  SetTagsFromLetters(hdr, rec.TagLetters);
}

std::string ResolveOptionalText(std::string text, bool drop) {
  for (;;) {
    const std::size_t lt = text.find('<');
    const std::size_t gt = text.find('>');
    if (lt == std::string::npos || gt == std::string::npos || lt > gt) {
      return text;
    }
    text.erase(gt, 1);
    text.erase(lt, 1);
    if (drop) {
      text.erase(lt, gt - lt - 1);
    }
  }
}

}  // namespace kelvap
