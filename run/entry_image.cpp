/*
 * Computes checksums of an image held as an archive member. EntryImage reads the header first,
 * then Checksums either derives the file CRC from the archive's stored CRC or reads the member
 * whole once and sums its bytes. ReadHeader should come before Checksums so the quick path can
 * reuse the header bytes. LoneImage picks the member to use, and the two free functions open an
 * archive and drive EntryImage.
 */
#include "run/entry_image.hpp"

#include <algorithm>

#include "rom/crc32.hpp"

namespace kelvap {

ArchiveProblem EntryImage::ReadHeader() {
  std::string start;
  const ArchiveProblem problem = archive_.ReadStart(index_, kHeaderSize, start);
  // Blanks stand in for the header when the read fails or is short; start_read_ is set only after
  // a full header.
  header_ = HeaderBytes{' '};
  if (problem == ArchiveProblem::kNone && start.size() >= kHeaderSize) {
    std::copy_n(start.begin(), kHeaderSize, header_.begin());
    start_read_ = true;
  }
  return problem;
}

ArchiveProblem EntryImage::Checksums(std::uint64_t prg_bytes, bool quick, ImageSums& sums) {
  const std::uint64_t size = Member().size;
  const std::optional<std::uint32_t> stored = archive_.StoredCrc(index_);
  // The quick path needs a stored CRC, a member longer than the header, no verification and no
  // trailing bytes; otherwise the bytes are read.
  quick_ =
      quick && !verify_ && stored && size > kHeaderSize && TrailingBytes(size - kHeaderSize) == 0;
  if (quick_) {
    std::uint32_t crc = 0;
    ArchiveProblem problem = ArchiveProblem::kNone;
    if (start_read_) {
      // The first bytes read for the header serve: the entry is not read a second time.
      crc = Crc32WithoutPrefix(*stored, header_.data(), kHeaderSize, size - kHeaderSize);
    } else {
      problem = archive_.DataCrc(index_, false, crc);
    }
    if (problem == ArchiveProblem::kNone) {
      // A quick result carries only the file CRC and the size.
      sums = ImageSums{Crc32Text(crc ^ kCrcInit), "", false, "", static_cast<std::int64_t>(size)};
    }
    return problem;
  }
  // The whole member is read at most once; later calls reuse bytes_.
  if (!whole_) {
    if (const ArchiveProblem problem = archive_.ReadWhole(index_, bytes_);
        problem != ArchiveProblem::kNone) {
      return problem;
    }
    whole_ = true;
  }
  ChecksumsOfBytes(bytes_, prg_bytes, sums);
  return ArchiveProblem::kNone;
}

namespace {

bool HasINesSignature(ArchiveReader& archive, std::size_t i) {
  std::string start;
  return archive.ReadStart(i, 4, start) == ArchiveProblem::kNone && start == "NES\x1A";
}

}  // namespace

std::optional<std::size_t> LoneImage(ArchiveReader& archive) {
  const std::size_t count = archive.Members().size();
  // A single member is taken without checking its signature; with several, two signed members give
  // no image.
  if (count == 1) {
    return 0;
  }
  std::optional<std::size_t> lone;
  for (std::size_t i = 0; i < count; ++i) {
    if (HasINesSignature(archive, i)) {
      if (lone) {
        return std::nullopt;
      }
      lone = i;
    }
  }
  return lone;
}

ArchiveProblem ArchivedEntrySums(const std::string& path, const std::string& entry,
                                 std::uint64_t prg_bytes, ImageSums& sums) {
  ArchiveReader archive;
  if (archive.Open(path, [&entry](std::string_view name) { return name == entry; }) != 0 ||
      archive.Members().empty()) {
    return ArchiveProblem::kNoSuchEntry;
  }
  // The filter admits only the named entry, so it sits at index 0; quick is off, so the bytes are
  // read.
  EntryImage image(archive, 0, true);
  return image.Checksums(prg_bytes, false, sums);
}

std::string ArchivedImageCrc(const std::string& path) {
  ArchiveReader archive;
  // Any failure along the way yields an empty string.
  if (archive.Open(path, [](std::string_view) { return true; }) != 0 ||
      archive.Problem() != ArchiveProblem::kNone) {
    return "";
  }
  const std::optional<std::size_t> lone = LoneImage(archive);
  if (!lone) {
    return "";
  }
  EntryImage entry(archive, *lone, false);
  ImageSums sums;
  if (entry.ReadHeader() != ArchiveProblem::kNone ||
      entry.Checksums(0, true, sums) != ArchiveProblem::kNone) {
    return "";
  }
  return sums.FileCrc;
}

}  // namespace kelvap
