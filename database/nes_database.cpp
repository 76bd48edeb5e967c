// Loading "nesdbase.dat" and the lookups over its tables.

#include "database/nes_database.hpp"

#include <cstddef>

#include "database/tags.hpp"
#include "files/byte_file.hpp"
#include "files/name_sort.hpp"
#include "files/path_list.hpp"

namespace kelvap {

namespace {

constexpr std::size_t kCrcLength = 8;
constexpr std::size_t kMaxText = 255;
constexpr std::size_t kIndexLength = 13;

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

void AddRecord(Database& db, std::string_view line) {
  const int r = db.DbCount() + 1;
  const std::vector<std::string> fields = SplitFields(line, 7, ';');
  TNesDbRec rec;
  rec.ImageCrc = fields[0].substr(0, kCrcLength);
  rec.PrgCrc = fields[1];
  const std::size_t star = fields[1].find('*');
  if (star != std::string::npos) {
    AddSizeFix(db, std::string_view(fields[1]).substr(star + 1));
    rec.FixIndex = db.FixCount();
    rec.PrgCrc.resize(star);
  }
  db.PrgCrcIndex.push_back((rec.PrgCrc + std::to_string(r)).substr(0, kIndexLength));
  rec.Name = fields[2].substr(0, kMaxText);
  rec.Header = {'N',
                'E',
                'S',
                0x1A,
                ReadByteValue(fields[5]),
                ReadByteValue(fields[6]),
                ReadByteValue(fields[3]),
                ReadByteValue(fields[4])};
  rec.TagLetters = fields[7].substr(0, kMaxText);
  db.records.push_back(std::move(rec));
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
  text = text.substr(0, text.find('\x1a'));
  std::vector<std::string_view> lines;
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

Database ParseDatabase(std::string_view text) {
  Database db;
  for (std::string_view line : SplitTextLines(text)) {
    AddRecord(db, line);
  }
  if (db.DbCount() > 0) {
    SortNames(db.PrgCrcIndex, 0, db.DbCount() - 1, false);
  }
  return db;
}

Database LoadDatabase(const std::string& path) {
  ByteFile file;
  if (file.Open(path, ByteFile::Mode::kRead) != 0) {
    // A missing database is created empty so the user sees where it belongs; an existing file
    // that cannot be read is left as it is.
    ByteFile created;
    if (created.Open(path, ByteFile::Mode::kCreateExclusive) == 0) {
      created.Close();
    }
    return Database{};
  }
  std::string text(static_cast<std::size_t>(file.Size()), '\0');
  text.resize(file.Read(text.data(), text.size()));
  file.Close();
  return ParseDatabase(text);
}

int FindByImageCrc(const Database& db, std::string_view crc) {
  return Bisect(db.DbCount(), crc,
                [&db](int i) { return std::string_view(db.Record(i).ImageCrc); });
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

void GetDbRecord(const Database& db, int index, std::string& name, TNesHdr& hdr) {
  HeaderBytes bytes{};
  if (index < 1 || index > db.DbCount()) {
    name.clear();
    hdr.DecodeHeader(bytes);
    return;
  }
  const TNesDbRec& rec = db.Record(index);
  name = rec.Name;
  for (std::size_t i = 0; i < rec.Header.size(); ++i) {
    bytes[i] = rec.Header[i];
  }
  hdr.DecodeHeader(bytes);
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
