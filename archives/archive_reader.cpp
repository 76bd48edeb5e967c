/*
 * Tells archives apart by file name and gives a run one interface over zip and 7z. Open starts a
 * fresh State. A 7z is read in one pass whose callback keeps the wanted entries' bytes in memory,
 * while a zip stays open and keeps each wanted entry's directory record. Index i of Members lines
 * up with index i of the zip records or of the kept bytes. Each read first asks State whether
 * member i may be read, then goes to the zip or to the bytes.
 */
#include "archives/archive_reader.hpp"

#include <utility>

#include "archives/archive_rewrite.hpp"
#include "archives/image_source.hpp"
#include "archives/seven_zip.hpp"
#include "archives/zip_reader.hpp"

namespace kelvap {

namespace {

bool EndsWithNoCase(std::string_view name, std::string_view ending) {
  // A name no longer than the ending fails, so ".zip" alone is not an archive name while "a.ZIP"
  // is.
  if (name.size() <= ending.size()) {
    return false;
  }
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    // Only ASCII capitals in the name are lowered; `ending` is compared as given, so it must be
    // lower case.
    const char c =
        tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] - 'A' + 'a') : tail[i];
    if (c != ending[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsSevenZipName(std::string_view name) { return EndsWithNoCase(name, ".7z"); }

bool IsArchiveName(std::string_view name) {
  return EndsWithNoCase(name, ".zip") || IsSevenZipName(name);
}

struct ArchiveReader::State {
  ArchiveProblem problem = ArchiveProblem::kNone;
  std::vector<ArchiveMember> members;
  // A zip: its open archive and the directory entry of each member.
  std::shared_ptr<ZipArchive> zip;
  std::vector<ZipEntry> zip_entries;
  // A 7z: each member's bytes, read in the archive's one pass (empty when it has a problem).
  std::vector<std::string> bytes;
  bool closed = false;

  // Why member `i` cannot be read now: its own problem, or the archive let go of.
  ArchiveProblem Unreadable(std::size_t i) const {
    // After Close every member reports kNoSuchEntry, whatever its own problem, so no read reaches
    // a released archive.
    return closed ? ArchiveProblem::kNoSuchEntry : members[i].problem;
  }

  std::unique_ptr<ImageSource> Source(std::size_t i) const {
    return zip ? ZipEntrySource(zip, zip_entries[i]) : MemoryImageSource(bytes[i]);
  }
};

ArchiveReader::ArchiveReader() : state_(std::make_unique<State>()) {}
ArchiveReader::~ArchiveReader() = default;

int ArchiveReader::Open(const std::string& path, const WantMember& want) {
  // A second Open drops all the members, bytes and zip of the first.
  state_ = std::make_unique<State>();
  State& s = *state_;
  if (IsSevenZipName(path)) {
    return ReadSevenZip(
        path, [&](const SevenZipEntry& entry) { return want(entry.name); },
        [&](const SevenZipEntry& entry, const std::string* bytes) {
          // An entry that came with bytes is kept. One without bytes is listed only when it is
          // wanted and has its own problem; it gets empty bytes that Unreadable keeps from ever
          // being read.
          if (bytes != nullptr || (entry.problem != ArchiveProblem::kNone && want(entry.name))) {
            s.members.push_back({entry.name, entry.size, entry.problem});
            s.bytes.push_back(bytes != nullptr ? *bytes : std::string());
          }
        },
        s.problem);
  }
  s.zip = std::make_shared<ZipArchive>();
  // A failed open returns the system code with no members and no problem set.
  if (const int code = s.zip->Open(path); code != 0) {
    return code;
  }
  const ZipDirectory& directory = s.zip->Directory();
  // The directory's own problem is kept, yet the entries it did parse are still listed.
  s.problem = directory.problem;
  for (const ZipEntry& entry : directory.entries) {
    if (!entry.IsDirectory() && want(entry.name)) {
      s.members.push_back({entry.name, entry.size, entry.problem});
      s.zip_entries.push_back(entry);
    }
  }
  return 0;
}

ArchiveProblem ArchiveReader::Problem() const { return state_->problem; }

const std::vector<ArchiveMember>& ArchiveReader::Members() const { return state_->members; }

std::optional<std::uint32_t> ArchiveReader::StoredCrc(std::size_t i) const {
  // Only a zip keeps a stored CRC here; a 7z member gives none.
  if (state_->zip == nullptr) {
    return std::nullopt;
  }
  return state_->zip_entries[i].crc;
}

ArchiveProblem ArchiveReader::ReadStart(std::size_t i, std::size_t count, std::string& out) {
  if (const ArchiveProblem problem = state_->Unreadable(i); problem != ArchiveProblem::kNone) {
    return problem;
  }
  if (state_->zip) {
    return state_->zip->ReadStart(state_->zip_entries[i], count, out);
  }
  // substr clips to the member's length, so a 10-byte member asked for 16 bytes gives 10.
  out = state_->bytes[i].substr(0, count);
  return ArchiveProblem::kNone;
}

ArchiveProblem ArchiveReader::ReadWhole(std::size_t i, std::string& out) {
  if (const ArchiveProblem problem = state_->Unreadable(i); problem != ArchiveProblem::kNone) {
    return problem;
  }
  if (state_->zip) {
    return state_->zip->ReadWhole(state_->zip_entries[i], out);
  }
  out = state_->bytes[i];
  return ArchiveProblem::kNone;
}

ArchiveProblem ArchiveReader::DataCrc(std::size_t i, bool verify, std::uint32_t& crc) {
  if (const ArchiveProblem problem = state_->Unreadable(i); problem != ArchiveProblem::kNone) {
    return problem;
  }
  // Both kinds go through an ImageSource, so DataCrcOf has one path for zip and 7z.
  return DataCrcOf(*state_->Source(i), verify, crc);
}

void ArchiveReader::Close() {
  state_->zip.reset();
  state_->bytes.clear();
  state_->closed = true;
}

FileResult RewriteArchiveEntry(const std::string& archive, const std::string& entry,
                               const EntryBytesChange& change, const std::string& new_name,
                               Backup backup, ArchiveProblem& problem, const std::string& as_zip) {
  // A 7z without a zip name is refused before anything is read.
  if (IsSevenZipName(archive) && as_zip.empty()) {
    problem = ArchiveProblem::kUnsupportedMethod;
    return FileResult::Refused();
  }
  const ArchiveRewriteResult rewrite =
      IsSevenZipName(archive)
          ? RewriteSevenZipEntry(archive, as_zip, entry, change, backup, new_name)
          : RewriteZipEntry(archive, entry, change, backup, new_name);
  problem = rewrite.problem;
  return rewrite.result;
}

}  // namespace kelvap
