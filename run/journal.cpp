/*
 * Writes and reads back the per-run journal, and wraps a file system so that each change made
 * through it is announced before it happens and confirmed after. RunJournal creates its file on
 * the first Intent, pruning old journals then, and appends tab-separated, escaped lines;
 * ParseJournal turns such text back into a JournalText. JournalingFileSystem passes each call to
 * the file system below; renames, links, deletions and directory changes go through Journaled,
 * which writes the intent line, makes the change, and adds a done line only on success. It keeps
 * known_, written_, fresh_ and made_ so records carry size and checksum without rereading files.
 * JournaledRun builds the journal and the wrapper, and holds a ScopedFileSystem over the wrapper.
 */
#include "run/journal.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "files/fatal_io_error.hpp"
#include "files/path_list.hpp"
#include "files/platform_fs.hpp"
#include "rom/crc32.hpp"

namespace kelvap {

namespace {

// Written first by Make; ParseJournal passes over it like any other line it does not know.
constexpr char kFirstLine[] = "kelvap journal 1";
constexpr char kExtension[] = ".log";
// A change record has exactly this many fields; a numeric line with any other count is ignored.
constexpr std::size_t kFields = 11;

std::string Number(std::int64_t n) { return std::to_string(n); }

// Empty or non-numeric text gives -1, the journal's value for nothing; stoll throws on text with
// no leading number and on values out of range, and both cases give -1.
std::int64_t ToNumber(const std::string& text) {
  try {
    return text.empty() ? -1 : std::stoll(text);
  } catch (const std::exception&) {
    return -1;
  }
}

// Splits on every tab before unescaping. Escaping turns tabs inside a value into the two
// characters "\t", so splitting first never cuts a field. There is always at least one field, so
// f[0] exists even for an empty line. For example, "a", tab, tab, "b" gives "a", "" and "b"; at
// the last piece, substr with npos takes the rest of the line.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(UnescapeField(line.substr(start, tab - start)));
    if (tab == std::string::npos) {
      return fields;
    }
    start = tab + 1;
  }
}

// Each field is escaped, so a tab or line break inside a path cannot split the record or end the
// line.
std::string JoinFields(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& field : fields) {
    line += (line.empty() ? "" : "\t") + EscapeField(field);
  }
  return line;
}

// Every missing directory on the way to `dir`, the outermost first.
std::vector<std::string> MissingDirs(FileSystem& fs, const std::string& dir) {
  std::vector<std::string> missing;
  std::string d = fs.AbsolutePath(dir);
  // Trailing separators are dropped, but a lone root keeps its one character.
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) {
    d.pop_back();
  }
  // Walks up until it reaches a path that exists as anything, or a name at the root, or a path
  // with no separator. For example, with "/a" existing, "/a/b/c" collects "/a/b/c" and then
  // "/a/b"; reversed, that gives "/a/b" first.
  while (!d.empty() && !fs.IsDirectory(d) && !fs.EntryExists(d)) {
    missing.push_back(d);
    const std::size_t cut = d.find_last_of("/\\");
    if (cut == std::string::npos || cut == 0) {
      break;
    }
    d.erase(cut);
  }
  std::reverse(missing.begin(), missing.end());
  return missing;
}

}  // namespace

// Reads the whole file through `fs` in 64 KiB blocks, refusing links, folding each block into a
// CRC-32 and counting bytes. Any open or read failure returns the default facts, with size -1. The
// time is taken after reading, and is -1 when ModifiedTime has none.
FileFacts FactsOf(FileSystem& fs, const std::string& path) {
  FileFacts facts;
  std::unique_ptr<OpenFile> file;
  if (fs.Open(path, OpenMode::kRead, LinkRule::kRefuse, file) != 0) {
    return facts;
  }
  std::uint32_t crc = kCrcInit;
  std::int64_t size = 0;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    std::size_t got = 0;
    if (file->Read(buffer.data(), buffer.size(), got) != 0) {
      (void)file->Close();
      return facts;
    }
    if (got == 0) {
      break;
    }
    crc = Crc32Update(crc, buffer.data(), got);
    size += static_cast<std::int64_t>(got);
  }
  (void)file->Close();
  facts.size = size;
  facts.crc = Crc32Text(crc);
  const std::optional<std::time_t> time = fs.ModifiedTime(path);
  facts.time = time ? static_cast<std::int64_t>(*time) : -1;
  return facts;
}

// Each backslash is doubled, so in the output a single backslash only starts an escape. Bytes
// below 0x20 other than tab, line feed and carriage return, and 0x7F, become "\x" and two
// uppercase hex digits. Bytes from 0x80 up pass unchanged.
std::string EscapeField(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

// Reverses EscapeField: a backslash at the very end is kept, and an unknown escape keeps the
// character after the backslash, so a doubled backslash gives one. "\x" needs two hex digits after
// it, else it gives a plain "x"; the bounds test makes sure both digits exist before they are
// read.
std::string UnescapeField(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 't') {
      out += '\t';
    } else if (c == 'n') {
      out += '\n';
    } else if (c == 'r') {
      out += '\r';
    } else if (c == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) != 0 &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2])) != 0) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Works line by line. Text after the last line feed is dropped, since it is a line cut short. A
// later run or undo line overwrites the header fields. A done line marks only records already read
// with that id.
JournalText ParseJournal(const std::string& name, const std::string& text) {
  JournalText journal;
  journal.name = name;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      break;  // a line cut by a crash
    }
    const std::vector<std::string> f = SplitFields(text.substr(start, end - start));
    start = end + 1;
    if ((f[0] == "run" || f[0] == "undo") && f.size() >= 4) {
      journal.undo = f[0] == "undo";
      journal.time = ToNumber(f[1]);
      journal.start_dir = f[2];
      journal.what = f[3];
    } else if (f[0] == "end") {
      journal.ended = true;
    } else if (f[0] == "done" && f.size() >= 3) {
      const std::int64_t id = ToNumber(f[1]);
      for (JournalRecord& record : journal.records) {
        if (record.id == id) {
          record.done = true;
          record.done_time = ToNumber(f[2]);
        }
      }
    } else if (f.size() == kFields && ToNumber(f[0]) > 0) {
      JournalRecord r{.id = static_cast<int>(ToNumber(f[0])),
                      .kind = f[1],
                      .from = f[2],
                      .to = f[3],
                      .kept = f[4],
                      .facts = {ToNumber(f[5]), ToNumber(f[6]), f[7]},
                      .old = {ToNumber(f[8]), ToNumber(f[9]), f[10]}};
      journal.records.push_back(std::move(r));
    }
  }
  return journal;
}

std::string JournalFileName(std::time_t when, int number) {
  // One thread only: the shared result of localtime is safe here and portable.
  const std::tm local = *std::localtime(&when);
  char text[32];
  (void)std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  // The first name of a second has no suffix; number 2 gives "-2" before the extension.
  return std::string(text) + (number > 1 ? "-" + std::to_string(number) : "") + kExtension;
}

std::vector<std::string> JournalNames(FileSystem& fs, const std::string& dir) {
  std::vector<std::string> names;
  for (const DirEntry& entry : fs.ListDirectory(dir)) {
    const std::string& n = entry.name;
    // Keeps only entries that are not directories, are longer than the extension, end in ".log"
    // and start with a digit, as every name JournalFileName makes does.
    if (!entry.is_dir && n.size() > 4 && n.compare(n.size() - 4, 4, kExtension) == 0 &&
        n[0] >= '0' && n[0] <= '9') {
      names.push_back(n);
    }
  }
  // "-2" sorts after ".log" would not: order by the name without its extension.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // With the extensions removed, a plain stem is a prefix of its "-2" form and sorts first.
    return a.substr(0, a.size() - 4) < b.substr(0, b.size() - 4);
  });
  return names;
}

std::string ReadJournalText(FileSystem& fs, const std::string& path) {
  std::unique_ptr<OpenFile> file;
  std::string text;
  if (fs.Open(path, OpenMode::kRead, LinkRule::kRefuse, file) != 0) {
    return text;
  }
  char buffer[8192];
  std::size_t got = 0;
  // Stops at end of file or at the first failed read; a failure partway returns the text read so
  // far.
  while (file->Read(buffer, sizeof buffer, got) == 0 && got > 0) {
    text.append(buffer, got);
  }
  (void)file->Close();
  return text;
}

// Builds the header line and picks the name, but creates nothing. The suffix count goes up from 1
// until the name is not among the journals already in the directory.
RunJournal::RunJournal(FileSystem& fs, std::string dir, std::string kind, std::string start_dir,
                       std::string what, int keep)
    : fs_(&fs), dir_(std::move(dir)), keep_(keep) {
  const std::time_t now = std::time(nullptr);
  header_ = JoinFields({std::move(kind), Number(now), std::move(start_dir), std::move(what)});
  const std::vector<std::string> names = JournalNames(fs, dir_);
  for (int n = 1;; ++n) {
    name_ = JournalFileName(now, n);
    if (std::find(names.begin(), names.end(), name_) == names.end()) {
      break;
    }
  }
}

// The next id continues after the highest id read, so new records never reuse one. Because file_
// is set here, Intent never calls Make, and no header is written again and no journals are pruned.
// A failed append open throws.
std::unique_ptr<RunJournal> RunJournal::Resume(FileSystem& fs, const std::string& dir,
                                               const std::string& name) {
  std::unique_ptr<RunJournal> journal(new RunJournal());
  journal->fs_ = &fs;
  journal->dir_ = dir;
  journal->name_ = name;
  const JournalText text = ParseJournal(name, ReadJournalText(fs, dir + name));
  for (const JournalRecord& record : text.records) {
    journal->next_id_ = std::max(journal->next_id_, record.id + 1);
  }
  if (const int code = fs.Open(dir + name, OpenMode::kAppend, LinkRule::kRefuse, journal->file_);
      code != 0) {
    throw FatalIoError(dir + name, code);
  }
  journal->made_ = true;
  return journal;
}

// Closes without an end line, so a journal left this way reads back as not ended.
RunJournal::~RunJournal() {
  if (file_) {
    (void)file_->Close();
  }
}

// The directory is made through the file system below, so it is not journaled itself. The create
// is exclusive, so an existing file of that name makes it throw rather than overwrite.
void RunJournal::Make() {
  (void)fs_->MakeDirectories(dir_);
  const std::vector<std::string> names = JournalNames(*fs_, dir_);
  // The oldest go first, so that this one makes the number kept.
  const std::size_t keep = static_cast<std::size_t>(std::max(keep_, 1));
  // With keep k and n journals, this deletes the n-k+1 oldest. For example, keep 20 with 25
  // present deletes 6; 19 remain, plus the new one.
  for (std::size_t i = 0; i + keep <= names.size(); ++i) {
    (void)fs_->DeleteFile(dir_ + names[i]);
  }
  if (const int code =
          fs_->Open(dir_ + name_, OpenMode::kCreateExclusive, LinkRule::kRefuse, file_);
      code != 0) {
    throw FatalIoError(dir_ + name_, code);
  }
  made_ = true;
  Line(kFirstLine);
  Line(header_);
}

// The write reaches the system but not the disk; unflushed_ counts lines until Sync. A failed
// write throws.
void RunJournal::Line(const std::string& line) {
  const std::string text = line + "\n";
  if (const int code = file_->Write(text.data(), text.size()); code != 0) {
    throw FatalIoError(dir_ + name_, code);
  }
  ++unflushed_;
}

// Ids go up from 1, or from after the highest one when resumed. The field order matches what
// ParseJournal reads, and the first call creates the file.
int RunJournal::Intent(JournalRecord r, bool flush) {
  if (!file_) {
    Make();
  }
  r.id = next_id_++;
  Line(JoinFields({Number(r.id), r.kind, r.from, r.to, r.kept, Number(r.facts.size),
                   Number(r.facts.time), r.facts.crc, Number(r.old.size), Number(r.old.time),
                   r.old.crc}));
  if (flush || flush_every_line_) {
    Sync();
  }
  return r.id;
}

void RunJournal::Sync() {
  // Does nothing when there is no file or nothing has been written since the last flush.
  if (file_ && unflushed_ > 0) {
    if (const int code = file_->Sync(); code != 0) {
      throw FatalIoError(dir_ + name_, code);
    }
    unflushed_ = 0;
  }
}

// Not flushed here; the line reaches the disk with the next Sync or at End.
void RunJournal::Done(int id, std::int64_t time) {
  Line(JoinFields({"done", Number(id), Number(time)}));
}

// Flush and close errors are ignored. Resetting file_ makes a second End and the destructor do
// nothing.
void RunJournal::End() {
  if (file_) {
    Line(JoinFields({"end", Number(std::time(nullptr))}));
    (void)file_->Sync();
    (void)file_->Close();
    file_.reset();
  }
}

// The journaling file system.

// A file created through the journaling file system: its writes are checksummed as they pass
// while they follow each other from its start.
class JournalingFileSystem::TrackedFile final : public OpenFile {
 public:
  // The Written record is shared with written_, so Facts can read the running checksum while the
  // file is still open.
  TrackedFile(std::unique_ptr<OpenFile> file, std::shared_ptr<Written> written)
      : file_(std::move(file)), written_(std::move(written)) {}

  int Read(void* buffer, std::size_t count, std::size_t& got) override {
    // A read moves the file position, so later writes may no longer continue from the end of what
    // was written; tracking stops.
    written_->sequential = false;
    return file_->Read(buffer, count, got);
  }
  int ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& got) override {
    written_->sequential = false;
    return file_->ReadAt(offset, buffer, count, got);
  }
  int Write(const void* buffer, std::size_t count) override {
    const int code = file_->Write(buffer, count);
    // Only successful writes that follow on extend the checksum; a failed write ends tracking for
    // good.
    if (code == 0 && written_->sequential) {
      written_->running = Crc32Update(written_->running, buffer, count);
      written_->size += static_cast<std::int64_t>(count);
    } else {
      written_->sequential = false;
    }
    return code;
  }
  int Size(std::uint64_t& size) override { return file_->Size(size); }
  int Seek(std::uint64_t offset) override {
    // Tracking survives only a seek to exactly the end of what was written. For example, after 100
    // bytes Seek(100) keeps it, and Seek(0) ends it.
    written_->sequential = written_->sequential && offset == static_cast<std::uint64_t>(written_->size);
    return file_->Seek(offset);
  }
  int Sync() override { return file_->Sync(); }
  int Close() override { return file_->Close(); }
  bool ReadOnlyAttribute() const override { return file_->ReadOnlyAttribute(); }
  std::uint64_t SizeAtOpen() override { return file_->SizeAtOpen(); }
  // Returns the wrapped file's inner object, so SyncFiles hands the file system below the objects
  // it opened.
  OpenFile* Inner() override { return file_->Inner(); }

 private:
  std::unique_ptr<OpenFile> file_;
  std::shared_ptr<Written> written_;
};

void JournalingFileSystem::KnownContent(const std::string& path, std::int64_t size,
                                        const std::string& crc) {
  // This size and checksum take the place of reading the file until the path is written, moved
  // onto or deleted.
  known_[path] = {size, crc};
}

// Known content comes first, then a fresh file written straight through, and otherwise the file is
// read whole. The time always comes from below, and a missing file gives size -1 even when its
// content was known.
FileFacts JournalingFileSystem::Facts(const std::string& path) {
  Content content;
  if (const auto known = known_.find(path); known != known_.end()) {
    content = known->second;
  } else if (const auto written = written_.find(path);
             written != written_.end() && written->second->sequential) {
    content = {written->second->size, Crc32Text(written->second->running)};
  } else {
    return FactsOf(below_, path);
  }
  const std::optional<std::time_t> time = below_.ModifiedTime(path);
  if (!time) {
    return {};  // gone since
  }
  return {.size = content.size, .time = static_cast<std::int64_t>(*time), .crc = content.crc};
}

void JournalingFileSystem::Moved(const std::string& from, const std::string& to,
                                 const FileFacts& facts) {
  // An empty `from` (a link) leaves the source's knowledge in place. Both names are forgotten
  // before `to` gets the new facts.
  if (!from.empty()) {
    known_.erase(from);
    written_.erase(from);
  }
  written_.erase(to);
  if (facts.Exists()) {
    known_[to] = {facts.size, facts.crc};
  } else {
    known_.erase(to);
  }
}

void JournalingFileSystem::Renamed(const std::string& from, const std::string& to,
                                   const FileFacts& facts, bool placed) {
  Moved(from, to, facts);
  // A placed file leaves fresh_, so deleting it later is journaled. It joins made_, so a later
  // replace can name it as kept and a deletion counts as an unlink.
  if (placed) {
    fresh_.erase(from);
    made_.emplace_back(to, facts);
  }
}

int JournalingFileSystem::Journaled(JournalRecord record, bool flush, const std::string& after,
                                    const std::function<int()>& change) {
  // The intent goes out before the change. A failed change leaves the intent without a done line,
  // and the done time is that of `after`, or -1 when `after` is empty.
  const int id = journal_.Intent(std::move(record), flush);
  const int code = change();
  if (code == 0) {
    const std::optional<std::time_t> time =
        after.empty() ? std::nullopt : below_.ModifiedTime(after);
    journal_.Done(id, time ? static_cast<std::int64_t>(*time) : -1);
  }
  return code;
}

std::string JournalingFileSystem::KeptName(const FileFacts& old) const {
  // Searches newest first, so the latest name with the same size and checksum wins; empty when
  // none matches.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
    if (it->second.SameContent(old)) {
      return it->first;
    }
  }
  return "";
}

int JournalingFileSystem::Open(const std::string& path, OpenMode mode, LinkRule links,
                               std::unique_ptr<OpenFile>& file) {
  const int code = below_.Open(path, mode, links, file);
  // Reads and failed opens are not tracked.
  if (mode == OpenMode::kRead || mode == OpenMode::kReadListed || code != 0) {
    return code;
  }
  // Written: what was known of it is no more.
  known_.erase(path);
  written_.erase(path);
  // Only the create modes mark the file fresh and wrap it. Other write modes only drop what was
  // known, so Facts reads those files from disk.
  if (mode == OpenMode::kCreate || mode == OpenMode::kCreateExclusive) {
    fresh_.insert(path);
    auto written = std::make_shared<Written>();
    written_[path] = written;
    file = std::make_unique<TrackedFile>(std::move(file), std::move(written));
  }
  return code;
}

std::vector<DirEntry> JournalingFileSystem::ListDirectory(const std::string& dir, int* error) {
  return below_.ListDirectory(dir, error);
}

// Writes one unflushed mkdir intent per missing directory, outermost first. Afterwards a done line
// goes only to those that now exist. For example, "/a/b/c" with only "/a" present gives two
// intents.
int JournalingFileSystem::MakeDirectories(const std::string& dir) {
  const std::vector<std::string> missing = MissingDirs(below_, dir);
  std::vector<int> ids;
  for (const std::string& d : missing) {
    ids.push_back(journal_.Intent({.kind = "mkdir", .to = d}, false));
  }
  const int code = below_.MakeDirectories(dir);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (below_.IsDirectory(missing[i])) {
      journal_.Done(ids[i], -1);
    }
  }
  return code;
}

int JournalingFileSystem::RemoveDirectory(const std::string& dir) {
  return Journaled({.kind = "rmdir", .to = dir}, false, "",
                   [&] { return below_.RemoveDirectory(dir); });
}

bool JournalingFileSystem::IsDirectory(const std::string& path) { return below_.IsDirectory(path); }
bool JournalingFileSystem::EntryExists(const std::string& path) { return below_.EntryExists(path); }
bool JournalingFileSystem::DirWritable(const std::string& dir) { return below_.DirWritable(dir); }
std::optional<bool> JournalingFileSystem::IsReadOnly(const std::string& path) {
  return below_.IsReadOnly(path);
}
bool JournalingFileSystem::ClearReadOnly(const std::string& path) {
  return below_.ClearReadOnly(path);
}

// Facts are taken from `from` before the rename. A fresh file's rename is a place with an empty
// `from`, and its intent is flushed; any other rename is a move.
int JournalingFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  const bool placed = fresh_.contains(from);
  JournalRecord record{.kind = placed ? "place" : "move",
                       .from = placed ? "" : from,
                       .to = to,
                       .facts = Facts(from)};
  const FileFacts facts = record.facts;
  const int code = Journaled(std::move(record), placed, to,
                             [&] { return below_.RenameNoReplace(from, to); });
  if (code == 0) {
    Renamed(from, to, facts, placed);
  }
  return code;
}

// The source keeps its name, so only `to` gets facts. Listing it in made_ lets a later replace
// name this link as the one that keeps the old content.
int JournalingFileSystem::HardLink(const std::string& from, const std::string& to) {
  JournalRecord record{.kind = "link", .from = from, .to = to, .facts = Facts(from)};
  const FileFacts facts = record.facts;
  const int code = Journaled(std::move(record), false, to,
                             [&] { return below_.HardLink(from, to); });
  if (code == 0) {
    Moved("", to, facts);
    made_.emplace_back(to, facts);
  }
  return code;
}

// The old facts of `to` are read before the rename. It is a replace when `to` exists, and then
// `kept` names the latest name this run gave that content.
int JournalingFileSystem::RenameReplacing(const std::string& from, const std::string& to) {
  const bool placed = fresh_.contains(from);
  JournalRecord record{.from = placed ? "" : from, .to = to, .facts = Facts(from),
                       .old = Facts(to)};
  record.kind = record.old.Exists() ? "replace" : (placed ? "place" : "move");
  record.kept = record.old.Exists() ? KeptName(record.old) : "";
  const FileFacts facts = record.facts;
  // The change is made lasting by its directory's flush, which puts the journal on the disk
  // first (SyncDirectory).
  const int code = Journaled(std::move(record), false, to,
                             [&] { return below_.RenameReplacing(from, to); });
  if (code == 0) {
    Renamed(from, to, facts, placed);
  }
  return code;
}

int JournalingFileSystem::DeleteFile(const std::string& path) {
  // A fresh file never placed is the run's own temporary file; it is deleted with no record.
  if (fresh_.erase(path) > 0) {
    written_.erase(path);
    return below_.DeleteFile(path);  // a temporary file of the run's own
  }
  const auto made = std::find_if(made_.begin(), made_.end(),
                                 [&](const auto& entry) { return entry.first == path; });
  // A name the run gave, taken back ("unlink"): nothing of the user's goes.
  const bool own = made != made_.end();
  if (own) {
    made_.erase(made);
  }
  // A user's file loses its content, so its intent is flushed before the deletion.
  const int code =
      Journaled({.kind = own ? "unlink" : "delete", .to = path, .facts = Facts(path)}, true, "",
                [&] { return below_.DeleteFile(path); });
  if (code == 0) {
    known_.erase(path);
  }
  return code;
}

// A directory's flush makes its changes last: their journal lines are put on the disk first, so
// that a change a crash keeps is one the journal names.
void JournalingFileSystem::SyncDirectory(const std::string& dir) {
  journal_.Sync();
  below_.SyncDirectory(dir);
}
// A flush of a whole file system may make earlier renames last as well: their journal lines
// go to the disk first.
int JournalingFileSystem::SyncFiles(const std::vector<OpenFile*>& files) {
  journal_.Sync();
  std::vector<OpenFile*> inner;
  inner.reserve(files.size());
  // Each file is unwrapped to its inner object before the call below.
  for (OpenFile* file : files) {
    inner.push_back(file->Inner());
  }
  return below_.SyncFiles(inner);
}
std::optional<FileId> JournalingFileSystem::IdentityOf(const std::string& path) {
  return below_.IdentityOf(path);
}
std::optional<FileId> JournalingFileSystem::EntryIdentityOf(const std::string& path) {
  return below_.EntryIdentityOf(path);
}
std::optional<std::time_t> JournalingFileSystem::ModifiedTime(const std::string& path) {
  return below_.ModifiedTime(path);
}

// The time alone changes: an undo goes by size and checksum, so nothing is written.
int JournalingFileSystem::TouchNow(const std::string& path) { return below_.TouchNow(path); }

std::string JournalingFileSystem::CanonicalDir(const std::string& dir) {
  return below_.CanonicalDir(dir);
}
std::string JournalingFileSystem::AbsolutePath(const std::string& path) {
  return below_.AbsolutePath(path);
}
std::string JournalingFileSystem::CurrentDir() { return below_.CurrentDir(); }

std::string WhatWasAsked(const std::vector<std::string>& options,
                         const std::vector<std::string>& paths) {
  std::string what;
  // Options come first, then paths, all joined by single spaces.
  for (const auto* list : {&options, &paths}) {
    for (const std::string& arg : *list) {
      what += (what.empty() ? "" : " ") + arg;
    }
  }
  return what;
}

std::string JournalDir(const std::string& data_dir) {
  return data_dir + "journal" + PathSeparator();
}

int JournalsKept(const std::string& setting) {
  const std::int64_t n = ToNumber(setting);
  // For example, "5" gives 5, while "0" and "abc" give 20; any value is capped at 100000.
  return n < 1 ? 20 : static_cast<int>(std::min<std::int64_t>(n, 100000));
}

// The members are built in declaration order: the journal writes through below_, so its own file
// is not journaled, and active_ comes last, once the wrapper exists.
JournaledRun::JournaledRun(const std::string& dir, const std::string& kind,
                           const std::string& start_dir, const std::string& what, int keep)
    : below_(ActiveFileSystem()),
      journal_(std::make_unique<RunJournal>(below_, dir, kind, start_dir, what, keep)),
      fs_(below_, *journal_),
      active_(fs_) {}

// A resumed journal keeps the file system and directory Resume gave it.
JournaledRun::JournaledRun(std::unique_ptr<RunJournal> resumed)
    : below_(ActiveFileSystem()), journal_(std::move(resumed)), fs_(below_, *journal_),
      active_(fs_) {}

}  // namespace kelvap
