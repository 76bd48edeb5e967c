// The data checksums of a zipped collection three ways, for bench/archive_bench.sh:
//   full       every entry decompressed and checked against its stored CRC
//   cheap      from the stored CRC, the size and the first 16 bytes
//   directory  the central directories alone (no data checksum: the floor of the cheap way)
// Reads archive paths from standard input, one a line; prints the count of entries and the XOR
// of their data checksums, which the first two ways must agree on.
// `archive_crc make DIR COUNT` writes COUNT canonical zips of one synthetic image each;
// `archive_crc dbase < list` prints a database record for each image in them, so that a run
// knows the collection.
#include <cstdio>
#include <iostream>
#include <random>
#include <string>

#include "archives/image_source.hpp"
#include "archives/torrent_zip.hpp"
#include "archives/zip_reader.hpp"
#include "files/byte_file.hpp"
#include "rom/crc32.hpp"

namespace {

// An image that compresses as dumps do, about by half: runs of filler between code-like bytes.
std::string Image(std::mt19937& rng) {
  static const int kPrg[] = {1, 2, 2, 2, 8, 8, 16, 16, 32};
  static const int kChr[] = {0, 1, 1, 2, 4, 16};
  const int prg = kPrg[rng() % 9];
  const int chr = kChr[rng() % 6];
  std::string image = std::string("NES\x1a", 4) + static_cast<char>(prg) + static_cast<char>(chr);
  image.resize(16, '\0');
  const std::size_t size = 16 + static_cast<std::size_t>(prg) * 16384 + chr * 8192;
  while (image.size() < size) {
    if (rng() % 4 == 0) {
      image.append(rng() % 64, static_cast<char>(rng() % 2 ? 0xFF : 0x00));
    } else {
      image += static_cast<char>(rng() % 64 + (rng() % 3) * 64);
    }
  }
  image.resize(size);
  return image;
}

int Make(const std::string& dir, int count) {
  std::mt19937 rng(2024);
  for (int i = 0; i < count; ++i) {
    kelvap::ByteFile out;
    const std::string path = dir + "/game" + std::to_string(i) + ".zip";
    if (out.Open(path, kelvap::ByteFile::Mode::kCreate) != 0) {
      std::perror(path.c_str());
      return 1;
    }
    (void)kelvap::WriteTorrentZip({{"game" + std::to_string(i) + ".nes", Image(rng)}},
                                  [&out](std::string_view b) { out.Write(b.data(), b.size()); });
    out.Close();
  }
  return 0;
}

std::uint32_t CrcOf(std::string_view bytes) {
  return kelvap::Crc32Update(kelvap::kCrcInit, bytes.data(), bytes.size()) ^ kelvap::kCrcInit;
}

// Record lines: data checksum; PRG checksum; name; header bytes 6 and 7; bank counts; tags.
int Records() {
  std::string path;
  while (std::getline(std::cin, path)) {
    kelvap::ZipArchive zip;
    if (zip.Open(path) != 0) {
      std::perror(path.c_str());
      return 1;
    }
    for (const kelvap::ZipEntry& e : zip.Directory().entries) {
      std::string image;
      if (zip.ReadWhole(e, image) != kelvap::ArchiveProblem::kNone || image.size() < 16) {
        std::cerr << path << ": unreadable entry\n";
        return 1;
      }
      const auto prg = static_cast<unsigned char>(image[4]);
      const auto chr = static_cast<unsigned char>(image[5]);
      const std::string_view data = std::string_view(image).substr(16);
      std::printf("%08x;%08x;%s;0;0;%u;%u;U\r\n", static_cast<unsigned>(CrcOf(data)),
                  static_cast<unsigned>(CrcOf(data.substr(0, prg * std::size_t{16384}))),
                  e.name.substr(0, e.name.size() - 4).c_str(), prg, chr);
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 4) {
    return Make(argv[2], std::stoi(argv[3]));
  }
  if (mode == "dbase") {
    return Records();
  }
  if (mode != "full" && mode != "cheap" && mode != "directory") {
    std::cerr << "usage: archive_crc full|cheap|directory < list, or archive_crc make DIR COUNT, "
                 "or archive_crc dbase < list\n";
    return 2;
  }
  std::uint32_t all = 0;
  long entries = 0;
  long problems = 0;
  std::string path;
  while (std::getline(std::cin, path)) {
    auto zip = std::make_shared<kelvap::ZipArchive>();
    if (zip->Open(path) != 0 || zip->Directory().problem != kelvap::ArchiveProblem::kNone) {
      ++problems;
      continue;
    }
    for (const kelvap::ZipEntry& e : zip->Directory().entries) {
      ++entries;
      std::uint32_t crc = e.crc;
      if (mode != "directory") {
        const auto source = kelvap::ZipEntrySource(zip, e);
        if (kelvap::DataCrcOf(*source, mode == "full", crc) != kelvap::ArchiveProblem::kNone) {
          ++problems;
        }
      }
      all ^= crc;
    }
  }
  std::printf("%ld entries, %ld problems, checksums %08x\n", entries, problems,
              static_cast<unsigned>(all));
  return problems == 0 ? 0 : 1;
}
