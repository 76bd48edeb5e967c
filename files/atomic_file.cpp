/*
 * Writes new content to a temporary file beside the final name and renames it into place,
 * optionally giving the old file a backup name first as a hard link or, where links are
 * unsupported, as a copy written the same way. The destructor deletes a temporary file that was
 * never committed, so a failure or a throw leaves no stray file. Commit calls Finish itself.
 */
#include "files/atomic_file.hpp"

#include <cerrno>

#include "files/directory_flush.hpp"
#include "files/file_system.hpp"
#include "files/temp_file.hpp"

namespace kelvap {

namespace {

// Wraps CopyBytes in the writer signature FillFrom takes.
void CopyAll(ByteFile& in, ByteFile& out) { CopyBytes(in, out); }

}  // namespace

AtomicFile::~AtomicFile() {
  if (!temp_path_.empty()) {
    // Assigning an empty ByteFile drops the handle without ByteFile::Close, which could throw
    // inside this destructor, before the file is deleted.
    file_ = ByteFile();  // closed quietly first
    (void)ActiveFileSystem().DeleteFile(temp_path_);
  }
}

int AtomicFile::Open() { return CreateTempFile(DirPartOf(path_), file_, temp_path_); }

void AtomicFile::Finish() {
  if (file_.IsOpen()) {
    file_.Sync();
    file_.Close();
  }
}

std::size_t AtomicFile::FinishTogether(const std::vector<AtomicFile*>& files, int& code) {
  code = 0;
  std::vector<OpenFile*> open;
  for (AtomicFile* file : files) {
    if (file->file_.IsOpen()) {
      open.push_back(file->file_.Handle());
    }
  }
  if (!open.empty() && ActiveFileSystem().SyncFiles(open) != 0) {
    // Which file failed is not told: each is flushed on its own, and the first that fails is it.
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (files[i]->file_.IsOpen()) {
        // The if-initializer stores each flush result in `code`; on failure this file and those
        // after it are left open.
        if (code = files[i]->file_.Handle()->Sync(); code != 0) {
          return i;
        }
      }
      files[i]->file_.Close();
    }
    return files.size();
  }
  // The joint flush succeeded or nothing was open; Close does nothing for a file already closed.
  for (AtomicFile* file : files) {
    file->file_.Close();
  }
  return files.size();
}

int AtomicFile::Commit(const std::string& backup, Place place) {
  Finish();
  FileSystem& fs = ActiveFileSystem();
  // A backup is made only when the final name already exists.
  const bool add_backup = !backup.empty() && fs.IdentityOf(path_).has_value();
  if (add_backup) {
    if (const int code = AddName(path_, backup); code != 0) {
      return code;
    }
  }
  const int code = place == Place::kReplacing ? fs.RenameReplacing(temp_path_, path_)
                                              : fs.RenameNoReplace(temp_path_, path_);
  if (code != 0) {
    if (add_backup) {
      (void)fs.DeleteFile(backup);  // made above; the name still holds the old content
    }
    return code;
  }
  // Clearing the temporary path marks the file as in place, so the destructor does not delete it.
  temp_path_.clear();
  FlushDirectoryChange(DirPartOf(path_));
  return 0;
}

int FillFrom(const std::string& source, AtomicFile& out,
             const std::function<void(ByteFile& in, ByteFile& out)>& write, FlushWhen flush) {
  ByteFile in;
  int code = in.Open(source, ByteFile::Mode::kRead);
  if (code == 0) {
    code = out.Open();
  }
  if (code == 0) {
    write(in, out.file());
    if (flush == FlushWhen::kNow) {
      out.Finish();
    }
    in.Close();
  }
  return code;
}

int AddName(const std::string& path, const std::string& name) {
  const int code = ActiveFileSystem().HardLink(path, name);
  // Only an unsupported hard link falls back to a copy; any other result, EEXIST included, is
  // returned as it is.
  if (code != ENOTSUP) {
    return code;
  }
  AtomicFile copy(name);
  if (const int open_code = FillFrom(path, copy, CopyAll); open_code != 0) {
    return open_code;
  }
  // kNeverReplacing keeps the copy from overwriting a file that appeared at `name`.
  return copy.Commit({}, AtomicFile::Place::kNeverReplacing);
}

}  // namespace kelvap
