#pragma once
// A file system held in memory that models what survives a crash: file data not flushed, and
// directory entries changed but not followed by a flush of their directory, may be lost. It
// counts every changing operation, so a test can make the k-th one fail or take the state a
// crash after the k-th one would leave. Directories given to AddDevice form another device: a
// rename into or out of them fails with EXDEV, as between two file systems.
//
// Given a lower file system, it is an overlay of it: what the memory does not hold yet is read
// from below when first named (content when first read), while every write, rename, link and
// deletion stays in memory. Identities and time stamps of such files are those below, so a run
// over the overlay decides and prints what it would on the disk. Paths are those of a style
// (files/path_style.hpp): Windows paths name drives and shares, in any letter case.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/file_system.hpp"
#include "files/path_style.hpp"

namespace kelvap {

class MemoryFileSystem final : public FileSystem {
 public:
  // What a crash leaves of the files: path -> content of every regular file.
  using Snapshot = std::map<std::string, std::string>;

  explicit MemoryFileSystem(FileSystem* lower = nullptr, PathStyle style = PathStyle::kPosix);

  // True where the run builds paths as the POSIX style has them, so that in-process tests
  // written with "/" paths serve this platform.
  static bool ServesThisPlatform();

  // A change to the files, as the user would name it.
  struct Change {
    enum class Kind {
      kWrite,            // `path` written, or made (under its final name, never a temporary one)
      kMove,             // `path` moved or renamed to `to`
      kBackup,           // `path` given the second name `to`, which keeps its old content
      kMakeDirectory,    // `path` made
      kRemoveDirectory,  // `path` removed
      kMakeWritable,     // the read-only attribute of `path` cleared
      kDelete,           // `path` deleted
    };
    Kind kind;
    std::string path;
    std::string to;
    bool operator==(const Change&) const = default;
  };
  // Every change so far, in the order made: what a preview would have done on the disk below.
  const std::vector<Change>& Changes() const { return changes_; }

  // Puts a flushed file (and its directories) in place, outside the count of operations.
  void AddFile(const std::string& path, const std::string& content);
  void AddDirectory(const std::string& dir);
  // Paths at and below `dir` lie on a device of their own.
  void AddDevice(const std::string& dir);

  // The `k`-th changing operation (counted from 1) fails with `code` and changes nothing.
  void FailOperation(int k, int code) {
    fail_at_ = k;
    fail_code_ = code;
  }
  // The `k`-th changing operation, when it is a write, stores its first byte changed.
  void CorruptWrite(int k) { corrupt_at_ = k; }
  // Takes the states a crash right after the `k`-th changing operation would leave (0: before
  // the first); the run itself goes on.
  void CrashAfter(int k) { crash_after_ = k; }
  int Operations() const { return operations_; }

  // The regular files now, and as a crash would leave them: with every unflushed directory
  // change lost, or with every one kept (unflushed data is lost in both).
  Snapshot Files() const;
  const std::optional<Snapshot>& CrashLosingEntries() const { return crash_lost_; }
  const std::optional<Snapshot>& CrashKeepingEntries() const { return crash_kept_; }
  // The same two states for a crash now.
  Snapshot CrashLosingEntriesNow() const { return FilesOf(durable_); }
  Snapshot CrashKeepingEntriesNow() const { return FilesOf(names_); }
  // Every operation in order ("rename a b", "sync a", ...), for tests of the order.
  const std::vector<std::string>& Journal() const { return journal_; }

#include "files/file_system_overrides.inc"

 private:
  friend class MemoryFile;
  struct Node {
    bool dir = false;
    std::string lower;   // the file below whose content is read on first use
    std::string data;    // content now
    std::string synced;  // content a crash keeps
    bool read_only = false;
    bool link = false;    // a symbolic link below; `dir` tells what it leads to
    bool system = false;  // a FIFO, socket or device below
    std::time_t modified = 0;
    std::uint64_t device = 1;
    std::optional<FileId> id;  // identity below
    bool made = false;         // a file this run created
    std::string written_as;    // the name its last listed write went under
    std::string moved_from;    // the name it had before a rename to a temporary name
  };

  using Names = std::map<std::string, std::uint64_t, PathOrder>;
  using PathSet = std::set<std::string, PathOrder>;

  std::string Normal(const std::string& path) const;  // absolute, no trailing separator
  // A normal path with the names it shares with entries held in the letter case they have.
  std::string AsStored(const std::string& full) const;
  std::string ParentOf(const std::string& path) const { return ParentPath(style_, path); }
  std::uint64_t DeviceOf(const std::string& path) const;
  Node* Find(const std::string& path);
  // Brings the entry `path` (a normal path) and its directories up from below, once; with the
  // kind of entry the listing below gave for it, when it came from one.
  void Pull(const std::string& path, const DirEntry* listed = nullptr);
  // The node's current content, read from below on first use.
  std::string& Data(std::uint64_t id);
  // Counts a changing operation; returns the injected error code for it, or 0.
  // and takes the crash states just before it when the chosen crash point is reached.
  int Step(const std::string& what);
  int BeginNewName(const char* what, const std::string& source, const std::string& target,
                   bool replacing);
  std::uint64_t NewNode(const std::string& path, bool dir);
  // The change lists: a write of node `id` under `path` (once per name), and a rename.
  void NoteWrite(std::uint64_t id, const std::string& path);
  void NoteRename(std::uint64_t id, const std::string& from, const std::string& to);
  void NoteDelete(const std::string& path);
  Snapshot FilesOf(const Names& names) const;

  FileSystem* lower_;
  PathStyle style_;
  PathSet pulled_;  // paths whose entry was looked up below
  PathSet listed_;  // directories whose entries were all brought up
  std::map<std::uint64_t, Node> nodes_;
  Names names_;    // path -> node, now
  Names durable_;  // path -> node, as on the disk
  PathSet devices_;
  std::string cwd_;
  std::uint64_t next_node_ = 1;
  std::time_t clock_ = 1000000;
  int operations_ = 0;
  int fail_at_ = -1;
  int fail_code_ = 0;
  int corrupt_at_ = -1;
  int crash_after_ = -1;
  std::optional<Snapshot> crash_lost_;
  std::optional<Snapshot> crash_kept_;
  std::vector<std::string> journal_;
  std::vector<Change> changes_;
};

}  // namespace kelvap
