#pragma once
// The one road from a run to the disk. Every operation on the user's files (and on the program's
// own text files) goes through a FileSystem: the disk itself, an in-memory one for tests, or an
// overlay that previews a run without changing anything.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvap {

struct DirEntry {
  std::string name;
  bool is_dir = false;
  bool hidden = false;  // POSIX: the name begins with "."
  // POSIX: a FIFO, socket or device (links followed), which is never an image: opening a FIFO
  // would wait for a writer, and a device such as /dev/zero never ends.
  bool system = false;
  // A symbolic link; the fields above describe what it leads to. A walk never follows a link
  // to a directory out of the tree, nor round in a loop.
  bool link = false;
};

// Identity of a file (device, inode).
struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

enum class OpenMode {
  kRead,
  // Read a file the directory's listing gave as a regular file, with no look-up of its
  // attributes at the open: the least a listing needs. SizeAtOpen is 0; a directory or FIFO
  // put in its place since the listing gives EISDIR or EINVAL at the first read.
  kReadListed,
  kReadWrite,
  kCreate /* new or truncated, write only */,
  kCreateExclusive /* fails when the file exists */,
  kAppend
};
// Whether a symbolic link at the name is opened through. The program's own text files refuse
// one (ELOOP), so a link never makes them write to, or read from, a file elsewhere.
enum class LinkRule { kFollow, kRefuse };

// An open regular file. Every call returns 0 or the system's error code.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Reads up to `count` bytes into `got`, fewer only at the end of the file.
  virtual int Read(void* buffer, std::size_t count, std::size_t& got) = 0;
  // The same at `offset`; where the file stands after it is not told.
  virtual int ReadAt(std::uint64_t offset, void* buffer, std::size_t count, std::size_t& got) {
    const int code = Seek(offset);
    return code != 0 ? code : Read(buffer, count, got);
  }
  // Writes all `count` bytes (ENOSPC on a full disk).
  virtual int Write(const void* buffer, std::size_t count) = 0;
  virtual int Size(std::uint64_t& size) = 0;
  virtual int Seek(std::uint64_t offset) = 0;
  // Flushes the file's data to disk.
  virtual int Sync() = 0;
  virtual int Close() = 0;
  // The file carries the read-only attribute (POSIX: no owner write permission).
  virtual bool ReadOnlyAttribute() const = 0;
  // The size the file had when it was opened, from the same look-up as the attribute; 0 when
  // the file system does not tell (a reader then reads to the end).
  virtual std::uint64_t SizeAtOpen() { return 0; }
  // The file of the file system itself, for a file that passes its calls on to another (a
  // flush of several together needs the system's own files).
  virtual OpenFile* Inner() { return this; }
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens a regular file into `file`; returns 0 or the system's error code. A directory gives
  // EISDIR, a FIFO, socket or device EINVAL, without waiting.
  virtual int Open(const std::string& path, OpenMode mode, LinkRule links,
                   std::unique_ptr<OpenFile>& file) = 0;

  // Every entry of `dir` (without "." and ".."), in the order the file system returns them. An
  // unreadable or missing directory gives an empty list; `error`, when given, receives 0 or the
  // error code of opening the directory.
  virtual std::vector<DirEntry> ListDirectory(const std::string& dir, int* error = nullptr) = 0;
  // Creates `dir` and its missing parents; 0 when it is a directory afterwards, else the
  // system's error code.
  virtual int MakeDirectories(const std::string& dir) = 0;
  // Removes an empty directory. Returns 0 or the system's error code.
  virtual int RemoveDirectory(const std::string& dir) = 0;
  virtual bool IsDirectory(const std::string& path) = 0;
  // True when the entry itself exists (a link leading nowhere included).
  virtual bool EntryExists(const std::string& path) = 0;
  // True when the process may create files in `dir`.
  virtual bool DirWritable(const std::string& dir) = 0;

  // Read-only attribute of the entry itself (POSIX: the owner's write permission is missing);
  // nullopt when it cannot be read.
  virtual std::optional<bool> IsReadOnly(const std::string& path) = 0;
  // Adds the owner's write permission to the entry itself, keeping the other bits; a link is
  // left alone, so no file outside the collection changes. False on failure or for a link.
  virtual bool ClearReadOnly(const std::string& path) = 0;

  // Renames, never replacing a file (nor a link: `from` itself is moved). EEXIST when `to`
  // exists, also when it is another spelling of `from` on a file system that ignores letter
  // case; EXDEV across devices.
  virtual int RenameNoReplace(const std::string& from, const std::string& to) = 0;
  // A second name for the entry `from`; ENOTSUP where the file system has no hard links.
  virtual int HardLink(const std::string& from, const std::string& to) = 0;
  // Renames `from` over `to` in one step: only for giving an image's name its new content.
  virtual int RenameReplacing(const std::string& from, const std::string& to) = 0;
  virtual int DeleteFile(const std::string& path) = 0;
  // Flushes the directory entry changes of `dir` to disk (best effort).
  virtual void SyncDirectory(const std::string& dir) = 0;
  // Flushes the data of every one of `files` (open on this file system) to disk, together:
  // where the system can flush a whole file system in one call (Linux), once for each file
  // system they lie on, which writes everything else written there too; elsewhere each file
  // on its own. Returns 0, or the first error: which file failed is not told then.
  virtual int SyncFiles(const std::vector<OpenFile*>& files) = 0;
  // Each file's own flush, in turn: SyncFiles where the system flushes no whole file system.
  static int SyncEachFile(const std::vector<OpenFile*>& files);

  // Identity of the file a name leads to, and of the entry itself (a link is a file of its own).
  virtual std::optional<FileId> IdentityOf(const std::string& path) = 0;
  virtual std::optional<FileId> EntryIdentityOf(const std::string& path) = 0;
  virtual std::optional<std::time_t> ModifiedTime(const std::string& path) = 0;
  // Sets the last-modification time of the entry itself to now.
  virtual int TouchNow(const std::string& path) = 0;

  // The absolute, canonical form of an existing directory, ending in the separator; the
  // lexically normalised absolute form when it does not exist.
  virtual std::string CanonicalDir(const std::string& dir) = 0;
  // The absolute form of `path` against the current directory, "." and ".." resolved lexically.
  virtual std::string AbsolutePath(const std::string& path) = 0;
  // The process's current directory, ending in the separator. A run never changes it.
  virtual std::string CurrentDir() = 0;
};

// The process's one disk (files/disk_file_system.hpp).
FileSystem& TheDisk();

// The file system every operation of this process goes through: the disk, unless a test or a
// preview put another in place.
FileSystem& ActiveFileSystem();

// Puts `fs` in place for its lifetime and restores the previous one afterwards.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fs);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

}  // namespace kelvap
