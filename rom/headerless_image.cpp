/*
 * Handles headerless images: their names, their whole-file checksum, and writing them with a
 * header. WholeFileCrc joins the checksum of the first 16 bytes with the reader's sums of the
 * rest. ImageExtension and NesName treat ".nes" alike in any letter case. GiveHeader writes the
 * header and then the old bytes through the rewrite helpers.
 */
#include "rom/headerless_image.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

#include "files/atomic_file.hpp"
#include "files/directory_flush.hpp"
#include "files/fatal_io_error.hpp"
#include "files/file_system.hpp"
#include "files/temp_file.hpp"
#include "naming/name_conversion.hpp"
#include "rom/crc32.hpp"

namespace kelvap {

namespace {

constexpr const char* kNesExtension = ".nes";

// Position of the extension's period in a bare name, or npos; a leading period starts a name.
std::size_t ExtensionAt(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  // A period at index 0 belongs to the name, so ".unh" has no extension and becomes ".unh.nes".
  return dot == std::string::npos || dot == 0 ? std::string::npos : dot;
}

std::uint32_t CrcValue(const std::string& text) {
  // Reads back the hexadecimal checksum text as a number.
  return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

// The header, then every byte of the old file.
ImageCopier HeaderThenData(const TNesHdr& hdr) {
  // The header is encoded once, when the copier is made, and captured by value, so the copier does
  // not depend on `hdr` staying alive.
  return [bytes = hdr.EncodeHeader()](ByteFile& in, ByteFile& out) {
    out.Write(bytes.data(), bytes.size());
    CopyBytes(in, out);
  };
}

}  // namespace

std::string WholeFileCrc(const HeaderBytes& first, const ImageSums& rest) {
  // XOR with kCrcInit turns a running value into the finished form that Crc32Combine joins; the
  // final XOR turns the result back into the running form Crc32Text takes.
  const std::uint32_t head = Crc32Update(kCrcInit, first.data(), first.size()) ^ kCrcInit;
  // A file no longer than the header adds no bytes after it.
  const std::uint64_t rest_length = rest.FileSize > static_cast<std::int64_t>(kHeaderSize)
                                        ? static_cast<std::uint64_t>(rest.FileSize) - kHeaderSize
                                        : 0;
  // FileCrc leaves out trailing bytes past the last whole 8 KiB unit; when there are such bytes,
  // WholeCrc covers every byte after the header.
  const std::uint32_t tail = CrcValue(rest.OddSize ? rest.WholeCrc : rest.FileCrc);
  return Crc32Text(Crc32Combine(head, tail, rest_length) ^ kCrcInit);
}

std::string ImageExtension(const std::string& name) {
  const std::size_t dot = ExtensionAt(name);
  if (dot == std::string::npos) {
    return {};
  }
  const std::string ext = name.substr(dot);
  return LowerAscii(ext) == kNesExtension ? kNesExtension : ext;
}

std::string NesName(const std::string& name) {
  const std::size_t dot = ExtensionAt(name);
  if (dot != std::string::npos && LowerAscii(name.substr(dot)) == kNesExtension) {
    return name;
  }
  // With no extension, `dot` is npos and substr keeps the whole name.
  return name.substr(0, dot) + kNesExtension;
}

FileResult GiveHeader(const std::string& image, const std::string& named, const TNesHdr& hdr,
                      Backup backup) {
  if (named == image) {
    return RewriteImage(image, HeaderThenData(hdr), backup);
  }
  return RewriteAs(image, named, HeaderThenData(hdr), backup);
}

}  // namespace kelvap
