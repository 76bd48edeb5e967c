// The archive reader of a build without zlib and libarchive: no file name is an archive, so no
// archive is ever opened.

#include <cerrno>

#include "archives/archive_reader.hpp"

namespace kelvap {

// No name is ever taken for an archive, and IsSevenZipName answers the same way, so callers keep
// every file as a plain file.
bool IsArchiveName(std::string_view) { return false; }

bool IsSevenZipName(std::string_view) { return false; }

// The member list stays empty for the reader's whole life, and Members hands back a reference to
// it.
struct ArchiveReader::State {
  std::vector<ArchiveMember> members;
};

ArchiveReader::ArchiveReader() : state_(std::make_unique<State>()) {}
ArchiveReader::~ArchiveReader() = default;

// Any path fails with ENOTSUP, and Problem then reports kUnsupportedMethod.
int ArchiveReader::Open(const std::string&, const WantMember&) { return ENOTSUP; }

ArchiveProblem ArchiveReader::Problem() const { return ArchiveProblem::kUnsupportedMethod; }

const std::vector<ArchiveMember>& ArchiveReader::Members() const { return state_->members; }

std::optional<std::uint32_t> ArchiveReader::StoredCrc(std::size_t) const { return std::nullopt; }

// ReadStart, ReadWhole and DataCrc leave their output arguments untouched and report
// kUnsupportedMethod.
ArchiveProblem ArchiveReader::ReadStart(std::size_t, std::size_t, std::string&) {
  return ArchiveProblem::kUnsupportedMethod;
}

ArchiveProblem ArchiveReader::ReadWhole(std::size_t, std::string&) {
  return ArchiveProblem::kUnsupportedMethod;
}

ArchiveProblem ArchiveReader::DataCrc(std::size_t, bool, std::uint32_t&) {
  return ArchiveProblem::kUnsupportedMethod;
}

void ArchiveReader::Close() {}

// Sets the problem and returns Refused without looking at any path, change or backup choice.
FileResult RewriteArchiveEntry(const std::string&, const std::string&, const EntryBytesChange&,
                               const std::string&, Backup, ArchiveProblem& problem,
                               const std::string&) {
  problem = ArchiveProblem::kUnsupportedMethod;
  return FileResult::Refused();
}

}  // namespace kelvap
