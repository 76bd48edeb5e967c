#include "archives/zip_reader.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>

#include "archives/deflate_start.hpp"
#include "archives/zip_format.hpp"
#include "rom/crc32.hpp"
#include "rom/ines_header.hpp"

namespace kelvap {

namespace {

using namespace zip;
constexpr std::size_t kMaxComment = 65535;
// Deflate's best case: 258 bytes from a match code of about two bits.
constexpr std::uint64_t kMaxDeflateRatio = 1032;
constexpr std::uint16_t kEncryptedFlags = 0x0001 | 0x0040;  // traditional and strong encryption
constexpr std::uint16_t kAesMethod = 99;
// The first read of an archive: enough for the directory of a zip of one or a few images.
constexpr std::size_t kFirstTail = 1024;

// Little-endian fields read with their bounds checked: a short record sets ok() false and
// yields zeros, never a read past the bytes.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  std::size_t left() const { return bytes_.size() - pos_; }
  std::uint64_t Uint(std::size_t width) {
    if (left() < width) {
      ok_ = false;
      pos_ = bytes_.size();
      return 0;
    }
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
      v |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    }
    pos_ += width;
    return v;
  }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Uint(2)); }
  std::uint32_t U32() { return static_cast<std::uint32_t>(Uint(4)); }
  std::uint64_t U64() { return Uint(8); }
  std::string_view Take(std::size_t count) {
    if (left() < count) {
      ok_ = false;
      pos_ = bytes_.size();
      return {};
    }
    const std::string_view part = bytes_.substr(pos_, count);
    pos_ += count;
    return part;
  }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

std::uint32_t FinalCrc(std::string_view bytes) {
  return Crc32Update(kCrcInit, bytes.data(), bytes.size()) ^ kCrcInit;
}

// The bytes [offset, offset + count) from the tail when it holds them, else through `read_at`.
bool Fetch(std::string_view tail, std::uint64_t tail_offset, const ReadAt& read_at,
           std::uint64_t offset, std::size_t count, std::string& out) {
  if (offset >= tail_offset && offset - tail_offset + count <= tail.size()) {
    out.assign(tail.substr(static_cast<std::size_t>(offset - tail_offset), count));
    return true;
  }
  return read_at(offset, count, out);
}

// Position of the end record in the tail: the last signature whose comment fits the file.
std::size_t FindEndRecord(std::string_view tail) {
  if (tail.size() < kEndSize) {
    return std::string_view::npos;
  }
  const std::size_t lowest =
      tail.size() > kEndSize + kMaxComment ? tail.size() - kEndSize - kMaxComment : 0;
  for (std::size_t pos = tail.size() - kEndSize + 1; pos-- > lowest;) {
    Cursor c(tail.substr(pos));
    if (c.U32() != kEndSignature) {
      continue;
    }
    c.Take(16);
    if (pos + kEndSize + c.U16() <= tail.size()) {
      return pos;
    }
  }
  return std::string_view::npos;
}

struct EndRecord {
  std::uint64_t entries = 0;
  std::uint64_t directory_size = 0;
  std::uint64_t directory_offset = 0;
  std::uint64_t record_offset = 0;  // where the directory must end
  bool spanned = false;
};

// The zip64 end record named by the locator before the end record, when there is one.
// False when a locator names no valid record.
bool ReadZip64End(std::string_view tail, std::uint64_t tail_offset, const ReadAt& read_at,
                  EndRecord& end) {
  std::string bytes;
  if (end.record_offset < kLocatorSize ||
      !Fetch(tail, tail_offset, read_at, end.record_offset - kLocatorSize, kLocatorSize, bytes)) {
    return true;
  }
  Cursor locator(bytes);
  if (locator.U32() != kLocatorSignature) {
    return true;
  }
  const std::uint32_t disk = locator.U32();
  const std::uint64_t offset = locator.U64();
  const std::uint32_t disks = locator.U32();
  const std::uint64_t limit = end.record_offset - kLocatorSize;
  if (offset > limit || kEnd64Size > limit - offset ||
      !Fetch(tail, tail_offset, read_at, offset, kEnd64Size, bytes)) {
    return false;
  }
  Cursor record(bytes);
  if (record.U32() != kEnd64Signature) {
    return false;
  }
  record.Take(12);  // record size, versions
  const std::uint32_t this_disk = record.U32();
  const std::uint32_t directory_disk = record.U32();
  const std::uint64_t on_disk = record.U64();
  end.entries = record.U64();
  end.directory_size = record.U64();
  end.directory_offset = record.U64();
  end.record_offset = offset;
  end.spanned = end.spanned || disk != 0 || disks > 1 || this_disk != 0 || directory_disk != 0 ||
                on_disk != end.entries;
  return record.ok();
}

// Zip64 values of the fields the fixed part marks as 0xFFFFFFFF, in their fixed order.
bool ApplyZip64Extra(std::string_view extra, ZipEntry& entry, std::uint32_t& disk) {
  Cursor fields(extra);
  while (fields.left() >= 4) {
    const std::uint16_t id = fields.U16();
    const std::string_view body = fields.Take(fields.U16());
    if (id != 0x0001) {
      continue;
    }
    Cursor z(body);
    if (entry.size == 0xFFFFFFFFu) {
      entry.size = z.U64();
    }
    if (entry.compressed_size == 0xFFFFFFFFu) {
      entry.compressed_size = z.U64();
    }
    if (entry.local_offset == 0xFFFFFFFFu) {
      entry.local_offset = z.U64();
    }
    if (disk == 0xFFFFu) {
      disk = z.U32();
    }
    return z.ok() && fields.ok();
  }
  return fields.ok();
}

// Why the entry cannot be read, from its directory record alone.
ArchiveProblem EntryProblem(const ZipEntry& e, std::uint32_t disk, std::uint64_t name_length,
                            std::uint64_t data_end) {
  if (disk != 0) {
    return ArchiveProblem::kSpanned;
  }
  if ((e.flags & kEncryptedFlags) != 0 || e.method == kAesMethod) {
    return ArchiveProblem::kEncrypted;
  }
  if (e.method != kZipStored && e.method != kZipDeflated) {
    return ArchiveProblem::kUnsupportedMethod;
  }
  if (e.size > kMaxImageBytes) {
    return ArchiveProblem::kTooLarge;
  }
  // The local header, its name and the data must all lie before the central directory.
  if (e.local_offset > data_end || e.compressed_size > data_end ||
      e.local_offset + kLocalSize + name_length + e.compressed_size > data_end) {
    return ArchiveProblem::kSizeLies;
  }
  if (e.method == kZipStored ? e.size != e.compressed_size
                             : e.size / kMaxDeflateRatio > e.compressed_size) {
    return ArchiveProblem::kSizeLies;
  }
  return ArchiveProblem::kNone;
}

// The entries of a central directory held in `bytes`, or false when a record does not parse.
bool ParseEntries(std::string_view bytes, const EndRecord& end, std::vector<ZipEntry>& entries) {
  Cursor c(bytes);
  for (std::uint64_t i = 0; i < end.entries; ++i) {
    if (c.U32() != kCentralSignature) {
      return false;
    }
    ZipEntry e;
    c.Take(4);  // versions
    e.flags = c.U16();
    e.method = c.U16();
    c.Take(4);  // time and date
    e.crc = c.U32();
    e.compressed_size = c.U32();
    e.size = c.U32();
    const std::uint16_t name_length = c.U16();
    const std::uint16_t extra_length = c.U16();
    const std::uint16_t comment_length = c.U16();
    std::uint32_t disk = c.U16();
    c.Take(6);  // attributes
    e.local_offset = c.U32();
    e.name.assign(c.Take(name_length));
    const std::string_view extra = c.Take(extra_length);
    c.Take(comment_length);
    if (!c.ok() || !ApplyZip64Extra(extra, e, disk)) {
      return false;
    }
    e.problem = EntryProblem(e, disk, name_length, end.directory_offset);
    entries.push_back(std::move(e));
  }
  return true;
}

// Reads up to `count` bytes at `offset`; false when the file holds fewer.
bool ReadFileAt(ByteFile& file, std::uint64_t offset, std::size_t count, std::string& out) {
  out.resize(count);
  const std::size_t got = file.ReadAt(offset, out.data(), count);
  out.resize(got);
  return got == count;
}

// inflateEnd at every exit.
struct RawInflate {
  z_stream stream{};
  bool ready = false;
  RawInflate() { ready = inflateInit2(&stream, -MAX_WBITS) == Z_OK; }
  ~RawInflate() {
    if (ready) {
      inflateEnd(&stream);
    }
  }
  RawInflate(const RawInflate&) = delete;
  RawInflate& operator=(const RawInflate&) = delete;
};

}  // namespace

ZipDirectory ParseZipDirectory(std::string_view tail, std::uint64_t tail_offset,
                               std::uint64_t file_size, const ReadAt& read_at) {
  ZipDirectory d;
  d.problem = ArchiveProblem::kDamaged;
  const std::size_t pos = FindEndRecord(tail);
  if (pos == std::string_view::npos || tail_offset + tail.size() != file_size) {
    return d;
  }
  Cursor c(tail.substr(pos + 4));
  EndRecord end;
  const std::uint16_t disk = c.U16();
  const std::uint16_t directory_disk = c.U16();
  const std::uint16_t on_disk = c.U16();
  end.entries = c.U16();
  end.directory_size = c.U32();
  end.directory_offset = c.U32();
  d.comment.assign(c.Take(c.U16()));
  end.record_offset = tail_offset + pos;
  end.spanned = disk != 0 || directory_disk != 0 || on_disk != end.entries;
  if (!ReadZip64End(tail, tail_offset, read_at, end)) {
    return d;
  }
  if (end.spanned) {
    d.problem = ArchiveProblem::kSpanned;
    return d;
  }
  // The directory lies before its end record, and each entry takes at least a fixed record.
  if (end.directory_offset > end.record_offset ||
      end.directory_size > end.record_offset - end.directory_offset ||
      end.entries > end.directory_size / kCentralSize) {
    return d;
  }
  std::string bytes;
  if (!Fetch(tail, tail_offset, read_at, end.directory_offset,
             static_cast<std::size_t>(end.directory_size), bytes) ||
      !ParseEntries(bytes, end, d.entries)) {
    d.entries.clear();
    return d;
  }
  d.directory_offset = end.directory_offset;
  d.directory_crc = FinalCrc(bytes);
  d.problem = ArchiveProblem::kNone;
  return d;
}

bool IsTorrentZip(const ZipDirectory& directory) {
  char expected[23];
  std::snprintf(expected, sizeof expected, "TORRENTZIPPED-%08X",
                static_cast<unsigned>(directory.directory_crc));
  return directory.problem == ArchiveProblem::kNone && directory.comment == expected;
}

bool PlainEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") {
    return false;
  }
  return std::none_of(name.begin(), name.end(), [](char ch) {
    return ch == '/' || ch == '\\' || ch == ':' || static_cast<unsigned char>(ch) < 0x20 ||
           ch == 0x7F;
  });
}

int ZipArchive::Open(const std::string& path) {
  directory_ = ZipDirectory{};
  const int code = file_.Open(path, ByteFile::Mode::kRead);
  if (code != 0) {
    return code;
  }
  // The size the open saw spares a second look-up; a file system that does not tell gives 0.
  const std::uint64_t at_open = file_.SizeAtOpen();
  const std::uint64_t size = at_open != 0 ? at_open : file_.Size();
  const ReadAt read_at = [this](std::uint64_t offset, std::size_t count, std::string& out) {
    return ReadFileAt(file_, offset, count, out);
  };
  // Most archives end in a short comment: a small read finds the end record, and often the
  // whole directory; a long comment needs the largest window.
  for (const std::size_t window : {kFirstTail, kEndSize + kMaxComment + kLocatorSize}) {
    const std::uint64_t offset = size > window ? size - window : 0;
    std::string tail;
    (void)ReadFileAt(file_, offset, static_cast<std::size_t>(size - offset), tail);
    directory_ = ParseZipDirectory(tail, offset, offset + tail.size(), read_at);
    if (directory_.problem != ArchiveProblem::kDamaged || offset == 0) {
      break;
    }
  }
  return 0;
}

const ZipEntry* ZipArchive::Find(std::string_view name) const {
  for (const ZipEntry& e : directory_.entries) {
    if (e.name == name) {
      return &e;
    }
  }
  return nullptr;
}

ArchiveProblem ZipArchive::DataOffset(const ZipEntry& entry, std::uint64_t& offset,
                                      std::string& along) {
  // The first data bytes come with the local header's read, as far as the directory allows: an
  // image's header then costs one read.
  constexpr std::size_t kDataAlong = 1024;
  const std::uint64_t room = directory_.directory_offset > entry.local_offset
                                 ? directory_.directory_offset - entry.local_offset
                                 : 0;
  const std::size_t want = static_cast<std::size_t>(
      std::max<std::uint64_t>(kLocalSize, std::min<std::uint64_t>(room, kLocalSize + kDataAlong)));
  std::string bytes;
  if (!ReadFileAt(file_, entry.local_offset, want, bytes)) {
    return ArchiveProblem::kDamaged;
  }
  Cursor c(bytes);
  if (c.U32() != kLocalSignature) {
    return ArchiveProblem::kDamaged;
  }
  c.Take(22);
  const std::uint16_t name_length = c.U16();
  const std::uint16_t extra_length = c.U16();
  offset = entry.local_offset + kLocalSize + name_length + extra_length;
  // The local header may differ from the directory's record: its data must still fit.
  if (offset + entry.compressed_size > directory_.directory_offset) {
    return ArchiveProblem::kSizeLies;
  }
  const std::size_t data_at = kLocalSize + name_length + extra_length;
  along = data_at < bytes.size()
              ? bytes.substr(data_at, static_cast<std::size_t>(std::min<std::uint64_t>(
                                          bytes.size() - data_at, entry.compressed_size)))
              : std::string();
  return ArchiveProblem::kNone;
}

ArchiveProblem ZipArchive::Inflate(const ZipEntry& entry, std::size_t limit, std::string& out,
                                   bool& ended) {
  out.clear();
  ended = false;
  if (entry.problem != ArchiveProblem::kNone) {
    return entry.problem;
  }
  std::uint64_t offset = 0;
  std::string input;  // compressed bytes in hand: first those the local header's read brought
  if (const ArchiveProblem p = DataOffset(entry, offset, input); p != ArchiveProblem::kNone) {
    return p;
  }
  if (entry.method == kZipStored) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(limit, entry.size));
    ended = count == entry.size;
    if (input.size() >= count) {
      out = input.substr(0, count);
      return ArchiveProblem::kNone;
    }
    return ReadFileAt(file_, offset, count, out) ? ArchiveProblem::kNone
                                                 : ArchiveProblem::kSizeLies;
  }
  // A start asked for (an image's header) comes from the bytes in hand where they serve,
  // without zlib's tables; where they do not, zlib decides.
  if (limit > 0 && limit < entry.size && InflateStart(input, limit, out)) {
    return ArchiveProblem::kNone;
  }
  RawInflate z;
  if (!z.ready) {
    throw std::bad_alloc();
  }
  out.resize(limit);
  std::uint64_t unread = entry.compressed_size - input.size();
  std::size_t chunk = 65536;
  std::array<char, 1> probe{};
  std::size_t produced = 0;
  z.stream.next_in = reinterpret_cast<Bytef*>(input.data());
  z.stream.avail_in = static_cast<uInt>(input.size());
  bool positioned = false;  // the file is read from only when the bytes in hand do not serve
  for (;;) {
    if (produced == limit && limit < entry.size) {
      break;  // a start was asked for: the rest stays compressed
    }
    if (z.stream.avail_in == 0 && unread > 0) {
      if (!positioned) {
        file_.Seek(offset + (entry.compressed_size - unread));
        positioned = true;
      }
      input.resize(static_cast<std::size_t>(std::min<std::uint64_t>(chunk, unread)));
      const std::size_t got = file_.Read(input.data(), input.size());
      if (got == 0) {
        return ArchiveProblem::kSizeLies;
      }
      unread -= got;
      z.stream.next_in = reinterpret_cast<Bytef*>(input.data());
      z.stream.avail_in = static_cast<uInt>(got);
    }
    // Past the limit, one byte of room shows whether the data goes on.
    const bool full = produced == limit;
    z.stream.next_out = reinterpret_cast<Bytef*>(full ? probe.data() : out.data() + produced);
    z.stream.avail_out =
        full ? 1u : static_cast<uInt>(std::min<std::size_t>(limit - produced, UINT_MAX));
    const uInt room = z.stream.avail_out;
    const int r = inflate(&z.stream, Z_NO_FLUSH);
    const std::size_t made = room - z.stream.avail_out;
    if (full && made > 0) {
      break;  // more data than asked for
    }
    produced += made;
    if (r == Z_STREAM_END) {
      ended = true;
      break;
    }
    if (r != Z_OK && !(r == Z_BUF_ERROR && z.stream.avail_in == 0 && unread > 0)) {
      return ArchiveProblem::kBadData;
    }
    if (z.stream.avail_in == 0 && unread == 0 && made == 0) {
      return ArchiveProblem::kBadData;  // the compressed data ends inside the stream
    }
  }
  out.resize(produced);
  return ArchiveProblem::kNone;
}

ArchiveProblem ZipArchive::ReadStart(const ZipEntry& entry, std::size_t count, std::string& out) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, entry.size));
  bool ended = false;
  ArchiveProblem p = Inflate(entry, want, out, ended);
  if (p == ArchiveProblem::kNone && out.size() < want) {
    p = ArchiveProblem::kSizeLies;
  }
  if (p != ArchiveProblem::kNone) {
    out.clear();
  }
  return p;
}

ArchiveProblem ZipArchive::ReadWhole(const ZipEntry& entry, std::string& out) {
  bool ended = false;
  ArchiveProblem p = Inflate(entry, static_cast<std::size_t>(entry.size), out, ended);
  if (p == ArchiveProblem::kNone && (out.size() != entry.size || !ended)) {
    p = ArchiveProblem::kSizeLies;
  }
  if (p == ArchiveProblem::kNone && FinalCrc(out) != entry.crc) {
    p = ArchiveProblem::kBadCrc;
  }
  if (p != ArchiveProblem::kNone) {
    out.clear();
  }
  return p;
}

ArchiveProblem ZipArchive::DataCrc(const ZipEntry& entry, bool verify, std::uint32_t& crc) {
  constexpr std::size_t kHeader = 16;
  std::string bytes;
  const ArchiveProblem p = verify ? ReadWhole(entry, bytes) : ReadStart(entry, kHeader, bytes);
  if (p != ArchiveProblem::kNone) {
    return p;
  }
  const std::size_t head = std::min(bytes.size(), kHeader);
  crc = Crc32WithoutPrefix(entry.crc, bytes.data(), head, entry.size - head);
  return ArchiveProblem::kNone;
}

}  // namespace kelvap
