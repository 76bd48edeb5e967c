#include "archives/archive_rewrite.hpp"

#include <utility>
#include <vector>

#include "archives/torrent_zip.hpp"
#include "archives/zip_reader.hpp"

namespace kelvap {

namespace {

// Every entry of the archive read whole and checked, or the first problem.
ArchiveProblem ReadAllEntries(ZipArchive& zip, std::vector<ZipInput>& entries) {
  if (zip.Directory().problem != ArchiveProblem::kNone) {
    return zip.Directory().problem;
  }
  for (const ZipEntry& e : zip.Directory().entries) {
    ZipInput input{e.name, {}};
    if (const ArchiveProblem p = zip.ReadWhole(e, input.bytes); p != ArchiveProblem::kNone) {
      return p;
    }
    entries.push_back(std::move(input));
  }
  return ArchiveProblem::kNone;
}

}  // namespace

ArchiveRewriteResult RewriteZipEntry(const std::string& archive, const std::string& entry,
                                     const EntryChange& change, Backup backup,
                                     const std::string& new_name) {
  std::vector<ZipInput> entries;
  {
    ZipArchive zip;
    if (const int code = zip.Open(archive); code != 0) {
      return {FileResult::FromCode(code), ArchiveProblem::kNone};
    }
    if (zip.Directory().problem == ArchiveProblem::kNone && zip.Find(entry) == nullptr) {
      return {FileResult::Refused(), ArchiveProblem::kNoSuchEntry};
    }
    if (!new_name.empty() && new_name != entry && zip.Find(new_name) != nullptr) {
      return {FileResult::Refused(), ArchiveProblem::kNameTaken};
    }
    if (const ArchiveProblem p = ReadAllEntries(zip, entries); p != ArchiveProblem::kNone) {
      return {FileResult::Refused(), p};
    }
  }
  for (ZipInput& e : entries) {
    if (e.name == entry) {
      if (!change(e.bytes) && new_name.empty()) {
        return {FileResult::NothingToDo(), ArchiveProblem::kNone};
      }
      if (!new_name.empty()) {
        e.name = new_name;
      }
      break;
    }
  }
  // The new archive is made before the old is touched: one that could not be written whole
  // refuses the rewrite.
  std::string bytes;
  const ArchiveProblem p = WriteTorrentZip(std::move(entries), [&bytes](std::string_view part) {
    bytes.append(part);
  });
  if (p != ArchiveProblem::kNone) {
    return {FileResult::Refused(), p};
  }
  const FileResult result = RewriteImage(
      archive, [&bytes](ByteFile&, ByteFile& out) { out.Write(bytes.data(), bytes.size()); },
      backup);
  return {result, ArchiveProblem::kNone};
}

}  // namespace kelvap
