/*
 * Rewrites one entry of a zip or 7z. Every entry is first read whole into ZipInput values.
 * ChangedZip then applies the change and any rename, and writes the whole set as a canonical zip
 * into a string. Only after that is the file on disk replaced, by RewriteImage for a zip or by
 * RewriteAs for a 7z. Any problem met before the string is complete returns without touching the
 * archive.
 */
#include "archives/archive_rewrite.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "archives/seven_zip.hpp"
#include "archives/torrent_zip.hpp"
#include "archives/zip_reader.hpp"

namespace kelvap {

namespace {

// Every entry of the archive read whole and checked, or the first problem.
ArchiveProblem ReadAllEntries(ZipArchive& zip, std::vector<ZipInput>& entries) {
  // A damaged directory refuses the whole rewrite, since the new archive must hold every entry.
  if (zip.Directory().problem != ArchiveProblem::kNone) {
    return zip.Directory().problem;
  }
  for (const ZipEntry& e : zip.Directory().entries) {
    ZipInput input{e.name, {}};
    // The first entry that fails to read whole and check stops the loop; entries read before it
    // stay in `entries` and are simply discarded by the caller.
    if (const ArchiveProblem p = zip.ReadWhole(e, input.bytes); p != ArchiveProblem::kNone) {
      return p;
    }
    entries.push_back(std::move(input));
  }
  return ArchiveProblem::kNone;
}

// The entries with `entry` changed (and renamed to `new_name` unless it is empty), written as a
// canonical zip into `bytes`: ok, nothing to do, or refused with the problem.
ArchiveRewriteResult ChangedZip(std::vector<ZipInput> entries, const std::string& entry,
                                const EntryChange& change, const std::string& new_name,
                                std::string& bytes) {
  const auto named = [&entries](const std::string& name) {
    return std::find_if(entries.begin(), entries.end(),
                        [&name](const ZipInput& e) { return e.name == name; });
  };
  const auto changed = named(entry);
  if (changed == entries.end()) {
    return {FileResult::Refused(), ArchiveProblem::kNoSuchEntry};
  }
  // Renaming an entry to its own name is not a clash.
  if (!new_name.empty() && new_name != entry && named(new_name) != entries.end()) {
    return {FileResult::Refused(), ArchiveProblem::kNameTaken};
  }
  // The change runs even when renaming; only no change together with no rename gives NothingToDo.
  if (!change(changed->bytes) && new_name.empty()) {
    return {FileResult::NothingToDo(), ArchiveProblem::kNone};
  }
  if (!new_name.empty()) {
    changed->name = new_name;
  }
  // The new archive is made before the old is touched: one that could not be written whole
  // refuses the rewrite.
  const ArchiveProblem p =
      WriteTorrentZip(std::move(entries), [&bytes](std::string_view part) { bytes.append(part); });
  if (p != ArchiveProblem::kNone) {
    return {FileResult::Refused(), p};
  }
  return {FileResult::Ok(), ArchiveProblem::kNone};
}

// Writes the new archive's bytes, made already, in place of the old file's.
ImageCopier WriteAll(const std::string& bytes) {
  // The copier holds `bytes` by reference and ignores the old file, so the string must outlive the
  // call the copier is passed to.
  return [&bytes](ByteFile&, ByteFile& out) { out.Write(bytes.data(), bytes.size()); };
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
    if (const ArchiveProblem p = ReadAllEntries(zip, entries); p != ArchiveProblem::kNone) {
      return {FileResult::Refused(), p};
    }
  }
  std::string bytes;
  if (ArchiveRewriteResult made = ChangedZip(std::move(entries), entry, change, new_name, bytes);
      !made.result.ok()) {
    return made;
  }
  // From here on no archive problem is set; any refusal or error comes from the replacement
  // itself.
  const FileResult result = RewriteImage(archive, WriteAll(bytes), backup);
  return {result, ArchiveProblem::kNone};
}

ArchiveRewriteResult RewriteSevenZipEntry(const std::string& archive, const std::string& zip,
                                          const std::string& entry, const EntryChange& change,
                                          Backup backup, const std::string& new_name) {
  std::vector<ZipInput> entries;
  ArchiveProblem problem = ArchiveProblem::kNone;
  const int code = ReadSevenZip(
      archive, [](const SevenZipEntry&) { return true; },
      [&](const SevenZipEntry& e, const std::string* bytes) {
        if (bytes == nullptr) {
          if (problem == ArchiveProblem::kNone) {
            // Only the first problem is kept; an entry that came without bytes and names no
            // problem of its own counts as damage.
            problem = e.problem != ArchiveProblem::kNone ? e.problem : ArchiveProblem::kDamaged;
          }
          return;
        }
        entries.push_back({e.name, *bytes});
      },
      problem);
  // A system error of the open takes precedence over any archive problem.
  if (code != 0) {
    return {FileResult::FromCode(code), ArchiveProblem::kNone};
  }
  // This `problem` also receives the archive's own problem from ReadSevenZip, so either kind
  // refuses here.
  if (problem != ArchiveProblem::kNone) {
    return {FileResult::Refused(), problem};
  }
  std::string bytes;
  if (ArchiveRewriteResult made = ChangedZip(std::move(entries), entry, change, new_name, bytes);
      !made.result.ok()) {
    return made;
  }
  // RewriteAs writes the zip under its new name beside the 7z rather than over it.
  const FileResult result = RewriteAs(archive, zip, WriteAll(bytes), backup);
  return {result, ArchiveProblem::kNone};
}

}  // namespace kelvap
