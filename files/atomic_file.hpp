#pragma once
// The one road of every rewrite (images, the database, the missing list, the configuration):
// the new content is written to a temporary file beside its final name, flushed to disk and
// closed, and only then renamed to that name in one step, so the name holds the whole old or
// the whole new content at every instant, and a crash leaves at most a hidden temporary file.
// A crash before the directory's flush may bring back the old content, whole.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/byte_file.hpp"

namespace kelvap {

class AtomicFile {
 public:
  explicit AtomicFile(std::string path) : path_(std::move(path)) {}
  // A temporary file that was not put in place is removed.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside the final name. Returns 0, or the system's error code (a
  // missing or read-only directory); nothing is created then.
  [[nodiscard]] int Open();
  // The temporary file, for writing; write errors throw FatalIoError.
  ByteFile& file() { return file_; }
  void Write(std::string_view text) { file_.Write(text.data(), text.size()); }
  const std::string& temp_path() const { return temp_path_; }
  // Flushes the new content to disk and closes it (done by Commit when not yet); throws
  // FatalIoError on failure.
  void Finish();
  // Flushes the new contents of `files`, still open, together (FileSystem::SyncFiles) and
  // closes them. Returns files.size(), or the index of the first whose flush failed, with the
  // system's error in `code`: it and those after it stay open and unflushed, and their
  // temporary files go with them unless flushed again.
  static std::size_t FinishTogether(const std::vector<AtomicFile*>& files, int& code);

  // Whether the name may already be taken: the new content replaces the old one, or takes a
  // free name only (EEXIST when the name is taken, a link at it included).
  enum class Place { kReplacing, kNeverReplacing };
  // Puts the new content in place. With a `backup` name, the old file first gets that second
  // name (a hard link, or a flushed copy where the file system has none), never replacing a
  // file there. Returns 0, or the system's error code of the step that failed: the name is
  // unchanged then, the temporary file and a backup name made here are gone. The directory is
  // flushed afterwards, or at the end of an open batch (files/directory_flush.hpp).
  [[nodiscard]] int Commit(const std::string& backup = {}, Place place = Place::kReplacing);

 private:
  std::string path_;
  std::string temp_path_;  // empty once in place
  ByteFile file_;
};

// Fills `out` from the file `source`: opens `source` for reading, then the temporary file of
// `out`, lets `write` fill it, and closes both, the new content flushed first unless `flush`
// says it is flushed later (with others: AtomicFile::FinishTogether); `out` is then ready for
// Commit. Returns 0, or the system's error code of the open that failed; read and write errors
// throw FatalIoError.
enum class FlushWhen { kNow, kLater };
[[nodiscard]] int FillFrom(const std::string& source, AtomicFile& out,
                           const std::function<void(ByteFile& in, ByteFile& out)>& write,
                           FlushWhen flush = FlushWhen::kNow);

// Gives the file `path` the second name `name`, never replacing a file: a hard link, or where
// the file system has none, a copy put in place as an AtomicFile. Returns 0, or the system's
// error code (EEXIST when `name` is taken); nothing is left behind then. Read and write errors
// of the copy throw FatalIoError.
[[nodiscard]] int AddName(const std::string& path, const std::string& name);

}  // namespace kelvap
