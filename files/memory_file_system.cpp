/*
 * Keeps a whole file tree in memory, either alone for tests or as an overlay that previews a run
 * over a lower file system without changing it. Paths map through names_ to numbered nodes.
 * Entries below are pulled in on first mention, and a file's bytes only on first use. Every
 * changing call passes through Step, which counts and journals it, can fail a chosen one and
 * snapshots what a crash would keep. A flush copies a node's bytes into synced, and a directory
 * sync copies its names into durable_. Meanwhile changes_ lists the user-visible changes, with
 * temporary names folded into the final name.
 */
#include "files/memory_file_system.hpp"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "files/platform_fs.hpp"

namespace kelvap {

namespace {

// A rewrite's or a copy's temporary file: the change it carries is listed under the name it
// is renamed to.
bool IsTempName(const std::string& path) {
  // Either separator matches, so temporary names are found in POSIX and Windows paths alike; a
  // ".kelvap-" directory anywhere in the path matches too.
  return path.find("/.kelvap-") != std::string::npos ||
         path.find("\\.kelvap-") != std::string::npos;
}

}  // namespace

// An open file of the memory file system: reads and writes the node's current content.
class MemoryFile final : public OpenFile {
 public:
  // Holds the file system by reference, so it must not outlive it. `node` is a node number, not a
  // name, so a later rename or delete of the path leaves this file on the same node.
  MemoryFile(MemoryFileSystem& fs, std::uint64_t node, std::string path, bool append)
      : fs_(fs), node_(node), path_(std::move(path)), append_(append) {}

  int Read(void* buffer, std::size_t count, std::size_t& got) override {
    const std::string& data = fs_.Data(node_);
    // got is 0 at or past the end, else the smaller of count and the bytes left: with 10 bytes,
    // pos_ 8 and count 4, got is 2.
    got = pos_ < data.size() ? std::min(count, data.size() - pos_) : 0;
    std::copy_n(data.data() + pos_, got, static_cast<char*>(buffer));
    pos_ += got;
    return 0;
  }

  int Write(const void* buffer, std::size_t count) override {
    // Checked before Step counts this write: with corrupt_at_ 5 and 4 operations so far, this
    // write is the fifth and its first byte is altered.
    const bool corrupt = fs_.operations_ + 1 == fs_.corrupt_at_;
    // A write that Step fails leaves the content as it was.
    if (const int code = fs_.Step("write " + path_); code != 0) {
      return code;
    }
    std::string& data = fs_.Data(node_);
    MemoryFileSystem::Node& node = fs_.nodes_[node_];
    std::string bytes(static_cast<const char*>(buffer), count);
    if (corrupt && !bytes.empty()) {
      bytes[0] = static_cast<char>(bytes[0] ^ 0x5A);
    }
    // In append mode every write starts at the current end, wherever Seek put the position.
    if (append_) {
      pos_ = data.size();
    }
    // A position past the end leaves a gap that resize fills with zero bytes.
    if (data.size() < pos_ + count) {
      data.resize(pos_ + count);
    }
    data.replace(pos_, count, bytes);
    pos_ += count;
    // NoteWrite lists the change once per name, not once per write.
    fs_.NoteWrite(node_, path_);
    // Over a lower file system times are wall-clock seconds, comparable with those pulled from
    // below; alone, the counter gives each write a later time than any before.
    node.modified = fs_.lower_ != nullptr ? std::time(nullptr) : ++fs_.clock_;
    return 0;
  }

  int Size(std::uint64_t& size) override {
    size = fs_.Data(node_).size();
    return 0;
  }

  int Seek(std::uint64_t offset) override {
    // Any offset is taken; a later write there fills the gap with zero bytes.
    pos_ = static_cast<std::size_t>(offset);
    return 0;
  }

  // A failed step leaves synced as it was, so a crash snapshot keeps the content of the last flush
  // that succeeded.
  int Sync() override {
    if (const int code = fs_.Step("fsync " + path_); code != 0) {
      return code;
    }
    MarkSynced();
    return 0;
  }
  // What a crash keeps is the content now.
  void MarkSynced() { fs_.nodes_[node_].synced = fs_.Data(node_); }
  // Used by SyncFiles to name the files in its journal line.
  const std::string& path() const { return path_; }

  int Close() override { return 0; }

  // Reads the node's flag now, so a ClearReadOnly after the open shows here.
  bool ReadOnlyAttribute() const override { return fs_.nodes_[node_].read_only; }

  // The current size, which loads the content from below if it is still there.
  std::uint64_t SizeAtOpen() override { return fs_.Data(node_).size(); }

 private:
  MemoryFileSystem& fs_;
  std::uint64_t node_;
  std::string path_;
  bool append_;
  // One position for reads and writes alike; it starts at 0 in every mode, append included.
  std::size_t pos_ = 0;
};

bool MemoryFileSystem::ServesThisPlatform() { return PathSeparator() == '/'; }

// Without a lower file system the current directory is the style's normalised empty path; with one
// it is the lower's, so relative paths resolve as they would on the disk.
MemoryFileSystem::MemoryFileSystem(FileSystem* lower, PathStyle style)
    : lower_(lower),
      style_(style),
      pulled_(PathOrder{style}),
      listed_(PathOrder{style}),
      names_(PathOrder{style}),
      durable_(PathOrder{style}),
      devices_(PathOrder{style}),
      cwd_(NormalPath(style, "", "")) {
  if (lower_ != nullptr) {
    cwd_ = lower_->CurrentDir();
  }
  // The root of the current directory; other drives and shares come up from below when named.
  const std::string root = NormalPath(style, cwd_, "/");
  // The root is node 0. It counts as durable and as pulled, so a crash never loses it and Pull
  // never asks below about it.
  nodes_[0].dir = true;
  names_[root] = 0;
  durable_[root] = 0;
  pulled_.insert(root);
}

void MemoryFileSystem::Pull(const std::string& path, const DirEntry* listed) {
  // pulled_ records every path asked for, found or not. Each is looked up below only once, so an
  // entry deleted here is not brought back.
  if (lower_ == nullptr || !pulled_.insert(path).second) {
    return;
  }
  if (IsRootPath(style_, path)) {
    // Another drive or share.
    if (names_.count(path) == 0 && lower_->IsDirectory(path)) {
      const std::uint64_t id = next_node_++;
      nodes_[id].dir = true;
      nodes_[id].id = lower_->EntryIdentityOf(path);
      // Without an identity from below the device is 1.
      nodes_[id].device = nodes_[id].id ? nodes_[id].id->device : 1;
      names_[path] = id;
      durable_[path] = id;
    }
    return;
  }
  const std::string parent = ParentOf(path);
  // Pulls the parent first, so a deep path comes in with every directory on its way.
  Pull(parent);
  const auto up = names_.find(parent);
  // Nothing is pulled when the parent is missing or not a directory, when the name already exists
  // here, or when nothing exists below.
  if (up == names_.end() || !nodes_[up->second].dir || names_.count(path) != 0 ||
      !lower_->EntryExists(path)) {
    return;
  }
  const std::uint64_t id = next_node_++;
  Node& node = nodes_[id];
  node.dir = lower_->IsDirectory(path);
  // A file keeps only its lower path; its bytes are read at the first Data call, so a listed but
  // unread image costs no memory.
  node.lower = node.dir ? "" : path;
  node.id = lower_->EntryIdentityOf(path);
  node.device = node.id ? node.id->device : 1;
  // A time or attribute that cannot be read below becomes 0 or writable.
  node.modified = lower_->ModifiedTime(path).value_or(0);
  node.read_only = lower_->IsReadOnly(path).value_or(false);
  // Only a listing tells links and special files; an entry pulled by name alone counts as neither.
  if (listed != nullptr) {
    // A preview walks, and passes over, the links and special files the run would.
    node.link = listed->link;
    node.system = listed->system;
  }
  names_[path] = id;
  durable_[path] = id;
}

// Loads a file still below on first use: it sizes the buffer by Size and keeps what Read put into
// got. The loaded bytes also count as synced, since the disk content is what a crash keeps. If the
// open or Size fails, the content is empty. The lower path is cleared either way, so the load is
// tried only once.
std::string& MemoryFileSystem::Data(std::uint64_t id) {
  Node& node = nodes_[id];
  if (!node.lower.empty()) {
    std::unique_ptr<OpenFile> file;
    std::uint64_t size = 0;
    std::size_t got = 0;
    if (lower_->Open(node.lower, OpenMode::kRead, LinkRule::kFollow, file) == 0 &&
        file->Size(size) == 0) {
      node.data.resize(static_cast<std::size_t>(size));
      (void)file->Read(node.data.data(), node.data.size(), got);
      node.data.resize(got);
    }
    node.synced = node.data;
    node.lower.clear();
  }
  return node.data;
}

void MemoryFileSystem::NoteWrite(std::uint64_t id, const std::string& path) {
  Node& node = nodes_[id];
  // Writes through the same name add nothing more until the node is written under another name.
  // Temporary names are never listed; their change shows when NoteRename moves them to the final
  // name.
  if (!IsTempName(path) && node.written_as != path) {
    changes_.push_back({Change::Kind::kWrite, path, ""});
    node.written_as = path;
  }
}

void MemoryFileSystem::NoteRename(std::uint64_t id, const std::string& from,
                                  const std::string& to) {
  Node& node = nodes_[id];
  // A rename to a temporary name only remembers where a listed file came from. The rename out of
  // it then lists one move from that name, or nothing when the file returns to it: dir/a.JPG to
  // dir/.kelvap-t to dir/a.jpg lists a move from dir/a.JPG to dir/a.jpg.
  if (IsTempName(to)) {
    // A change of letter case goes through a temporary name: the move is listed at its end.
    if (!IsTempName(from)) {
      node.moved_from = from;
    }
    return;
  }
  // Matches the write NoteWrite listed when Open created the file at `from`; a write carries an
  // empty third field.
  const Change made_at_from{Change::Kind::kWrite, from, ""};
  if (!node.moved_from.empty()) {
    if (node.moved_from != to) {
      changes_.push_back({Change::Kind::kMove, node.moved_from, to});
    }
    node.moved_from.clear();
  } else if (IsTempName(from)) {
    changes_.push_back({Change::Kind::kWrite, to, ""});
    node.written_as = to;
  } else if (node.made && !changes_.empty() && changes_.back() == made_at_from) {
    // A file just made under a name of its own and then put in place was made there.
    changes_.back().path = to;
    node.written_as = to;
  } else {
    // Any other rename is a plain move.
    changes_.push_back({Change::Kind::kMove, from, to});
  }
}

void MemoryFileSystem::NoteDelete(const std::string& path) {
  // Deleting a temporary name lists nothing, since its content never showed under a listed name.
  if (IsTempName(path)) {
    return;
  }
  // A copy to another device, whole at its final name, and then its source deleted: a move.
  if (!changes_.empty() && changes_.back().kind == Change::Kind::kWrite) {
    const auto copy = names_.find(changes_.back().path);
    const auto source = names_.find(path);
    // A move only when the last listed change is a write of another node whose bytes equal the
    // deleted one's; comparing loads both contents.
    if (copy != names_.end() && source != names_.end() && copy->second != source->second &&
        Data(copy->second) == Data(source->second)) {
      // The write is replaced by a move from the deleted path to the copy's path.
      changes_.back() = {Change::Kind::kMove, path, changes_.back().path};
      return;
    }
  }
  changes_.push_back({Change::Kind::kDelete, path, ""});
}

std::string MemoryFileSystem::Normal(const std::string& path) const {
  const std::string full = NormalPath(style_, cwd_, path);
  // Under Windows style each part takes the spelling that names_ holds for it, so later lookups
  // use the stored key.
  return style_ == PathStyle::kPosix ? full : AsStored(full);
}

std::string MemoryFileSystem::AsStored(const std::string& full) const {
  // Each level takes the key names_ finds for it. A level not found keeps its own last name under
  // its parent's stored form, and a root not found stays as given.
  if (const auto it = names_.find(full); it != names_.end()) {
    return it->first;
  }
  return IsRootPath(style_, full) ? full
                                  : ChildPath(style_, AsStored(ParentOf(full)), LastName(style_, full));
}

std::uint64_t MemoryFileSystem::DeviceOf(const std::string& path) const {
  // Added devices get numbers 2, 3 and so on in the set's order, and the first root that `path`
  // lies at or below wins. Adding a device can renumber those after it.
  std::uint64_t number = 2;
  for (const std::string& root : devices_) {
    if (IsAtOrBelow(style_, path, root)) {
      return number;
    }
    ++number;
  }
  // Below another file system, an entry lies on the device of its directory.
  const auto parent = names_.find(ParentOf(path));
  // Over a lower file system an unknown parent, and alone every path outside the added devices,
  // gives device 1.
  return lower_ != nullptr && parent != names_.end() ? nodes_.at(parent->second).device : 1;
}

MemoryFileSystem::Node* MemoryFileSystem::Find(const std::string& path) {
  // Pulls the path first, so a name below is found without a listing.
  const std::string full = Normal(path);
  Pull(full);
  const auto it = names_.find(full);
  return it == names_.end() ? nullptr : &nodes_[it->second];
}

int MemoryFileSystem::Step(const std::string& what) {
  // Once crash_after_ operations have run, the snapshot is taken before the next one. crash_lost_
  // comes from the durable names and crash_kept_ from the current ones, both with synced content.
  if (operations_ == crash_after_) {
    crash_lost_ = FilesOf(durable_);
    crash_kept_ = FilesOf(names_);
  }
  ++operations_;
  // The journal records the step even when it is made to fail; operation number fail_at_, counting
  // from 1, returns fail_code_.
  journal_.push_back(what);
  return operations_ == fail_at_ ? fail_code_ : 0;
}

std::uint64_t MemoryFileSystem::NewNode(const std::string& path, bool dir) {
  const std::uint64_t id = next_node_++;
  Node& node = nodes_[id];
  node.dir = dir;
  node.device = DeviceOf(path);
  node.modified = lower_ != nullptr ? std::time(nullptr) : ++clock_;
  // Registers the name only. AddFile and AddDirectory also make it durable; for every other caller
  // only a directory sync does.
  names_[path] = id;
  return id;
}

MemoryFileSystem::Snapshot MemoryFileSystem::FilesOf(const Names& names) const {
  Snapshot files;
  for (const auto& [path, id] : names) {
    const Node& node = nodes_.at(id);
    bool reachable = true;
    // An entry in a directory whose own entry was lost is lost with it.
    for (std::string dir = ParentOf(path); reachable && !IsRootPath(style_, dir);
         dir = ParentOf(dir)) {
      // An ancestor missing from the same names drops the file: with durable /a and /a/b/c.jpg but
      // not /a/b, c.jpg is left out.
      reachable = names.count(dir) != 0;
    }
    if (!node.dir && reachable) {
      // Takes synced, not data, so unflushed writes are lost in a crash snapshot.
      files[path] = node.synced;
    }
  }
  return files;
}

// Test setup that makes missing parents first. It takes no step, lists no change and counts each
// new directory as durable already.
void MemoryFileSystem::AddDirectory(const std::string& dir) {
  const std::string path = Normal(dir);
  if (names_.count(path) == 0) {
    if (!IsRootPath(style_, path)) {
      AddDirectory(ParentOf(path));
    }
    durable_[path] = NewNode(path, true);
  }
}

void MemoryFileSystem::AddFile(const std::string& path, const std::string& content) {
  const std::string full = Normal(path);
  AddDirectory(ParentOf(full));
  // An existing name gets a fresh node; the old node just loses the name.
  const std::uint64_t id = NewNode(full, false);
  // The content counts as current and as synced, so a crash keeps it.
  nodes_[id].data = nodes_[id].synced = content;
  durable_[full] = id;
}

// Affects only nodes made afterwards, since NewNode fixes a node's device when it is made.
void MemoryFileSystem::AddDevice(const std::string& dir) { devices_.insert(Normal(dir)); }

MemoryFileSystem::Snapshot MemoryFileSystem::Files() const {
  Snapshot files;
  for (const auto& [path, id] : names_) {
    if (!nodes_.at(id).dir) {
      // Current content, read directly from data, so a file still below and never loaded shows
      // empty.
      files[path] = nodes_.at(id).data;
    }
  }
  return files;
}

int MemoryFileSystem::Open(const std::string& path, OpenMode mode, LinkRule links,
                           std::unique_ptr<OpenFile>& file) {
  file.reset();
  const std::string full = Normal(path);
  Pull(full);
  auto it = names_.find(full);
  const bool creates = mode == OpenMode::kCreate || mode == OpenMode::kCreateExclusive;
  const bool reads = mode == OpenMode::kRead || mode == OpenMode::kReadListed;
  // The checks run in this order: a directory gives EISDIR, an existing name gives EEXIST for
  // exclusive creation, and a missing name gives ENOENT unless the call creates.
  if (it != names_.end() && nodes_[it->second].dir) {
    return EISDIR;
  }
  if (it != names_.end() && mode == OpenMode::kCreateExclusive) {
    return EEXIST;
  }
  if (it == names_.end() && !creates) {
    return ENOENT;
  }
  // Only opens that may write count as a step; reads are neither counted nor journaled.
  if (creates || !reads) {
    // The step comes before the parent check, so a create in a missing directory is still counted
    // and journaled.
    if (const int code = Step("open " + full); code != 0) {
      return code;
    }
  }
  if (it == names_.end()) {
    const auto parent = names_.find(ParentOf(full));
    if (parent == names_.end() || !nodes_[parent->second].dir) {
      return ENOENT;
    }
    const std::uint64_t id = NewNode(full, false);
    // made lets NoteRename fold a later rename into this creation.
    nodes_[id].made = true;
    NoteWrite(id, full);
    it = names_.find(full);
  } else if (mode == OpenMode::kCreate) {
    // Clearing through Data loads the old bytes first and marks them synced, so a crash before a
    // flush keeps the old content.
    Data(it->second).clear();
    NoteWrite(it->second, full);
  }
  // A file still whole below is read from there, so a preview keeps no image in memory.
  if (reads && !nodes_[it->second].lower.empty()) {
    // The lower file is returned as it is, so its reads bypass this layer; `links` matters only
    // here.
    return lower_->Open(nodes_[it->second].lower, mode, links, file);
  }
  // Every other open reads and writes the node in memory.
  file = std::make_unique<MemoryFile>(*this, it->second, full, mode == OpenMode::kAppend);
  return 0;
}

std::vector<DirEntry> MemoryFileSystem::ListDirectory(const std::string& dir, int* error) {
  std::vector<DirEntry> entries;
  const std::string full = Normal(dir);
  const Node* node = Find(full);
  // A missing path gives ENOENT and a file gives ENOTDIR.
  int code = node == nullptr ? ENOENT : node->dir ? 0 : ENOTDIR;
  // The first listing of a directory below pulls each entry with its link and special-file flags.
  // listed_ keeps this to once per directory, and a failed listing is forgotten so the next call
  // tries again.
  if (code == 0 && lower_ != nullptr && listed_.insert(full).second && lower_->IsDirectory(full)) {
    for (const DirEntry& entry : lower_->ListDirectory(full, &code)) {
      Pull(ChildPath(style_, full, entry.name), &entry);
    }
    if (code != 0) {
      listed_.erase(full);
    }
  }
  if (error != nullptr) {
    *error = code;
  }
  if (code != 0) {
    return entries;
  }
  // Scans every name, so the result shows what was made, renamed or deleted here, in names_ order
  // rather than the lower's.
  for (const auto& [path, id] : names_) {
    if (!IsRootPath(style_, path) && SameName(style_, ParentOf(path), full)) {
      DirEntry entry;
      entry.name = LastName(style_, path);
      entry.is_dir = nodes_[id].dir;
      entry.hidden = entry.name[0] == '.';
      entry.link = nodes_[id].link;
      entry.system = nodes_[id].system;
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

int MemoryFileSystem::MakeDirectories(const std::string& dir) {
  const std::string full = Normal(dir);
  // An existing directory gives 0 with no step, and an existing file gives ENOTDIR.
  if (const Node* node = Find(full)) {
    return node->dir ? 0 : ENOTDIR;
  }
  if (IsRootPath(style_, full)) {
    return ENOENT;
  }
  // Parents are made first, each with its own step and listed change; none is durable until
  // SyncDirectory.
  if (const int code = MakeDirectories(ParentOf(full)); code != 0) {
    return code;
  }
  if (const int code = Step("mkdir " + full); code != 0) {
    return code;
  }
  NewNode(full, true);
  changes_.push_back({Change::Kind::kMakeDirectory, full, ""});
  return 0;
}

int MemoryFileSystem::RemoveDirectory(const std::string& dir) {
  const std::string full = Normal(dir);
  const Node* node = Find(full);
  if (node == nullptr) {
    return ENOENT;
  }
  if (!node->dir) {
    return ENOTDIR;
  }
  // Emptiness is judged by ListDirectory, which pulls the entries from below first.
  if (!ListDirectory(full, nullptr).empty()) {
    return ENOTEMPTY;
  }
  if (const int code = Step("rmdir " + full); code != 0) {
    return code;
  }
  // Only the name goes; durable_ keeps it until the parent is synced.
  names_.erase(full);
  changes_.push_back({Change::Kind::kRemoveDirectory, full, ""});
  return 0;
}

bool MemoryFileSystem::IsDirectory(const std::string& path) {
  const Node* node = Find(path);
  return node != nullptr && node->dir;
}

bool MemoryFileSystem::EntryExists(const std::string& path) { return Find(path) != nullptr; }

bool MemoryFileSystem::DirWritable(const std::string& dir) {
  const std::string full = Normal(dir);
  const Node* node = Find(full);
  // Only pulled entries carry an identity. Those ask the lower file system, and one made here is
  // writable exactly when it is a directory.
  const bool below = node != nullptr && node->id.has_value();
  return below ? lower_->DirWritable(full) : IsDirectory(full);
}

std::optional<bool> MemoryFileSystem::IsReadOnly(const std::string& path) {
  const Node* node = Find(path);
  return node == nullptr ? std::nullopt : std::optional<bool>(node->read_only);
}

bool MemoryFileSystem::ClearReadOnly(const std::string& path) {
  Node* node = Find(path);
  // Succeeds for any entry, a link included, and lists a change even when the entry was already
  // writable.
  if (node == nullptr || Step("chmod " + Normal(path)) != 0) {
    return false;
  }
  node->read_only = false;
  changes_.push_back({Change::Kind::kMakeWritable, Normal(path), ""});
  return true;
}

int MemoryFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  // EEXIST whenever `to` exists, even as the same entry; the existence check is not counted as a
  // step.
  return EntryExists(to) ? EEXIST : RenameReplacing(from, to);
}

// The checks of a link or rename before it changes anything, and its step: 0 when it may go on,
// else the error it fails with. A taken `target` is no error where the name is replaced.
int MemoryFileSystem::BeginNewName(const char* what, const std::string& source,
                                   const std::string& target, bool replacing) {
  // Pulls both names so the checks see entries still below; only a call that passes every check
  // counts as a step.
  Pull(source);
  Pull(target);
  const auto it = names_.find(source);
  if (it == names_.end()) {
    return ENOENT;
  }
  if (!replacing && names_.count(target) != 0) {
    return EEXIST;
  }
  if (!IsDirectory(ParentOf(target))) {
    return ENOENT;
  }
  // Compares the source's device, fixed when its node was made or pulled, with the device the
  // target path would get.
  if (nodes_[it->second].device != DeviceOf(target)) {
    return EXDEV;
  }
  return Step(std::string(what) + " " + source + " " + target);
}

int MemoryFileSystem::HardLink(const std::string& from, const std::string& to) {
  const std::string source = Normal(from);
  const std::string target = Normal(to);
  if (const int code = BeginNewName("link", source, target, false); code != 0) {
    return code;
  }
  // Both names share one node, so a write through either shows under both.
  names_[target] = names_.at(source);
  if (!IsTempName(target)) {
    changes_.push_back({Change::Kind::kBackup, source, target});
  }
  return 0;
}

int MemoryFileSystem::RenameReplacing(const std::string& from, const std::string& to) {
  const std::string source = Normal(from);
  const std::string target = Normal(to);
  if (const int code = BeginNewName("rename", source, target, true); code != 0) {
    return code;
  }
  const std::uint64_t id = names_.at(source);
  // A name of another letter case replaced keeps the case given.
  names_.erase(source);
  // The target is erased before the assignment because assigning to an existing key keeps the
  // key's stored spelling.
  names_.erase(target);
  names_[target] = id;
  // A node replaced at `target` loses this name; another hard link may still hold it.
  NoteRename(id, source, target);
  return 0;
}

int MemoryFileSystem::DeleteFile(const std::string& path) {
  const std::string full = Normal(path);
  const Node* node = Find(full);
  if (node == nullptr) {
    return ENOENT;
  }
  if (node->dir) {
    return EISDIR;
  }
  if (const int code = Step("delete " + full); code != 0) {
    return code;
  }
  // Runs while the name still exists, since NoteDelete looks the node up by name. The node stays
  // in nodes_, so open files keep its content.
  NoteDelete(full);
  names_.erase(full);
  return 0;
}

// One step for all, as a flush of the whole file system is; only the files named are taken as
// flushed, so that nothing counts on what else the flush happened to write.
int MemoryFileSystem::SyncFiles(const std::vector<OpenFile*>& files) {
  std::string what = "syncfs";
  for (OpenFile* file : files) {
    // Each file is cast without a check, so each must be a MemoryFile of this file system.
    what += " " + static_cast<MemoryFile*>(file)->path();
  }
  // A failed step marks none of them flushed.
  if (const int code = Step(what); code != 0) {
    return code;
  }
  for (OpenFile* file : files) {
    static_cast<MemoryFile*>(file)->MarkSynced();
  }
  return 0;
}

void MemoryFileSystem::SyncDirectory(const std::string& dir) {
  const std::string full = Normal(dir);
  // A failed step changes nothing, and no result is returned.
  if (Step("syncdir " + full) != 0) {
    return;
  }
  const auto in_dir = [this, &full](const std::string& path) {
    return !IsRootPath(style_, path) && SameName(style_, ParentOf(path), full);
  };
  // Durable names directly in `dir` that no longer exist are dropped, and current ones are added
  // or repointed; subdirectories are left alone.
  for (auto it = durable_.begin(); it != durable_.end();) {
    it = in_dir(it->first) && names_.count(it->first) == 0 ? durable_.erase(it) : std::next(it);
  }
  for (const auto& [path, id] : names_) {
    if (in_dir(path)) {
      durable_[path] = id;
    }
  }
}

std::optional<FileId> MemoryFileSystem::IdentityOf(const std::string& path) {
  const std::string full = Normal(path);
  Pull(full);
  const auto it = names_.find(full);
  if (it == names_.end()) {
    return std::nullopt;
  }
  const Node& node = nodes_[it->second];
  // A file made here gets an inode number no file below has.
  return node.id ? *node.id : FileId{node.device, (std::uint64_t{1} << 62) + it->second};
}

std::optional<FileId> MemoryFileSystem::EntryIdentityOf(const std::string& path) {
  // This layer follows no links, so an entry and the file it leads to are one.
  return IdentityOf(path);
}

std::optional<std::time_t> MemoryFileSystem::ModifiedTime(const std::string& path) {
  const Node* node = Find(path);
  return node == nullptr ? std::nullopt : std::optional<std::time_t>(node->modified);
}

int MemoryFileSystem::TouchNow(const std::string& path) {
  Node* node = Find(path);
  if (node == nullptr) {
    return ENOENT;
  }
  if (const int code = Step("touch " + Normal(path)); code != 0) {
    return code;
  }
  // Takes the next counter value even over a lower file system.
  node->modified = ++clock_;
  return 0;
}

std::string MemoryFileSystem::CanonicalDir(const std::string& dir) {
  const std::string full = Normal(dir);
  if (lower_ != nullptr) {
    // The lower resolves the normalised path, which may not exist there.
    return lower_->CanonicalDir(full);
  }
  return WithTrailingSeparator(style_, full);
}

std::string MemoryFileSystem::AbsolutePath(const std::string& path) {
  // As on the disk, a path naming a directory by its trailing separator keeps it.
  const std::string full = Normal(path);
  const bool windows = style_ == PathStyle::kWindows;
  const auto ends_with_name = [&path, windows](const std::string& name) {
    return path == name || path.ends_with("/" + name) ||
           (windows && path.ends_with("\\" + name));
  };
  // "a/", "a/.", ".." and "" keep a trailing separator, but "a/b" does not; backslash endings
  // count only in Windows style.
  const bool dir = path.empty() || path.back() == '/' || (windows && path.back() == '\\') ||
                   ends_with_name(".") || ends_with_name("..");
  return dir ? WithTrailingSeparator(style_, full) : full;
}

// Fixed at construction.
std::string MemoryFileSystem::CurrentDir() { return cwd_; }

}  // namespace kelvap
