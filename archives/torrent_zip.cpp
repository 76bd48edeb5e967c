/*
 * Writes a zip whose bytes depend only on the entries. WriteTorrentZip first turns backslashes
 * into slashes and bounds the archive's size, so that plain 16- and 32-bit fields always suffice.
 * It then sorts the entries by lower-cased name. For each entry it deflates with DeflateBest,
 * sends a local header and the data to the sink, and appends a matching record to a directory
 * buffer. The directory and an end record are written last, and the end record's comment names the
 * directory's CRC-32.
 */
#include "archives/torrent_zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>

#include "archives/zip_format.hpp"
#include "naming/name_conversion.hpp"
#include "rom/crc32.hpp"

namespace kelvap {

namespace {

// Fixed values keep the headers identical between runs; flag 2 with method 8 marks maximum
// compression.
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kMaximumCompression = 2;
constexpr std::uint16_t kUtf8Name = 0x800;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kTime = 0xBC00;  // 23:32:00
constexpr std::uint16_t kDate = 0x2198;  // 1996-12-24
// These are the largest entry count and offset that a plain end record can hold.
constexpr std::uint64_t kMaxEntries = 0xFFFF;
constexpr std::uint64_t kMaxOffset = 0xFFFFFFFF;

// Little-endian, low byte first: Put(out, 0x0403, 2) appends 0x03 then 0x04, and bits above
// `width` bytes are dropped.
void Put(std::string& out, std::uint64_t value, int width) {
  for (int i = 0; i < width; ++i) {
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// A name with any byte at or above 0x80 also gets bit 0x800, giving 0x802; an ASCII name gives 2.
std::uint16_t FlagsFor(std::string_view name) {
  const bool ascii = std::all_of(name.begin(), name.end(),
                                 [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
  return ascii ? kMaximumCompression : kMaximumCompression | kUtf8Name;
}

// The fields local header and directory record share, from "version needed" to the name length.
std::string CommonFields(std::string_view name, std::uint32_t crc, std::uint64_t compressed,
                         std::uint64_t size) {
  std::string f;
  Put(f, kVersionNeeded, 2);
  Put(f, FlagsFor(name), 2);
  Put(f, kDeflated, 2);
  Put(f, kTime, 2);
  Put(f, kDate, 2);
  Put(f, crc, 4);
  Put(f, compressed, 4);
  Put(f, size, 4);
  Put(f, name.size(), 2);
  Put(f, 0, 2);  // no extra field
  return f;
}

std::string Canonical(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

}  // namespace

bool TorrentZipOrder(std::string_view a, std::string_view b) {
  return LowerAscii(Canonical(std::string(a))) < LowerAscii(Canonical(std::string(b)));
}

std::string DeflateBest(std::string_view data) {
  z_stream z{};
  // Negative window bits give raw deflate with no zlib wrapper, which is what a zip entry holds.
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::bad_alloc();
  }
  // Sizing the output to deflateBound lets a single Z_FINISH call finish the stream.
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (r != Z_STREAM_END) {
    throw std::bad_alloc();  // the bound held the whole stream: only memory can fail
  }
  return out;
}

ArchiveProblem WriteTorrentZip(std::vector<ZipInput> entries, const ByteSink& write) {
  // What the archive can grow to, before anything is written: no zip64 fields are ever needed.
  std::uint64_t bound = 0;
  for (ZipInput& e : entries) {
    e.name = Canonical(std::move(e.name));
    // Each name appears twice, in the header (30 bytes) and in the record (46), and compressBound
    // covers the data.
    bound += 2 * (30 + 46 + e.name.size()) + compressBound(static_cast<uLong>(e.bytes.size()));
  }
  // The extra 44 bytes are the 22-byte end record plus its 22-byte comment.
  if (entries.size() > kMaxEntries || bound + 22 + 22 > kMaxOffset) {
    return ArchiveProblem::kTooManyEntries;
  }
  // The sort is stable, so names that are equal after folding keep their input order.
  std::stable_sort(entries.begin(), entries.end(), [](const ZipInput& a, const ZipInput& b) {
    return LowerAscii(a.name) < LowerAscii(b.name);
  });
  std::string directory;
  std::uint64_t offset = 0;
  for (const ZipInput& e : entries) {
    const std::string data = DeflateBest(e.bytes);
    // The CRC covers the uncompressed bytes, and the final XOR completes it.
    const std::uint32_t crc = Crc32Update(kCrcInit, e.bytes.data(), e.bytes.size()) ^ kCrcInit;
    const std::string common = CommonFields(e.name, crc, data.size(), e.bytes.size());
    std::string local;
    Put(local, zip::kLocalSignature, 4);
    local += common;
    local += e.name;
    write(local);
    write(data);
    Put(directory, zip::kCentralSignature, 4);
    Put(directory, 0, 2);  // made by
    directory += common;
    Put(directory, 0, 2);  // no comment
    Put(directory, 0, 2);  // disk
    Put(directory, 0, 2);  // internal attributes
    Put(directory, 0, 4);  // external attributes
    // This is the entry's local header offset, taken before `offset` grows by that header and its
    // data.
    Put(directory, offset, 4);
    directory += e.name;
    offset += local.size() + data.size();
  }
  write(directory);
  // The buffer holds 14 prefix characters, 8 hex digits and a terminator, and only the first 22
  // are appended.
  char comment[23];
  std::snprintf(comment, sizeof comment, "TORRENTZIPPED-%08X",
                static_cast<unsigned>(Crc32Update(kCrcInit, directory.data(), directory.size()) ^
                                      kCrcInit));
  std::string end;
  Put(end, zip::kEndSignature, 4);
  Put(end, 0, 4);  // disks
  Put(end, entries.size(), 2);
  Put(end, entries.size(), 2);
  Put(end, directory.size(), 4);
  Put(end, offset, 4);
  Put(end, 22, 2);
  end.append(comment, 22);
  write(end);
  return ArchiveProblem::kNone;
}

}  // namespace kelvap
