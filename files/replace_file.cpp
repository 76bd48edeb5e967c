/*
 * Replaces a text file through an AtomicFile while keeping the previous content under a backup
 * name. It also reads a whole file into a string. When replacing, the new text is written and
 * finished first. Only after that does an older backup move aside and the commit swap the files,
 * so a failed write leaves every existing name untouched.
 */
#include "files/replace_file.hpp"

#include <cerrno>

#include "files/atomic_file.hpp"
#include "files/byte_file.hpp"
#include "files/file_system.hpp"

namespace kelvap {

namespace {

// An earlier backup goes to the first free numbered name.
int MoveAside(const std::string& backup) {
  // MoveAside tries numbered names in turn, skipping only names that already exist. The first
  // other error stops the loop and is returned.
  if (!ActiveFileSystem().EntryExists(backup)) {
    return 0;
  }
  for (int n = 1;; ++n) {
    const int code = ActiveFileSystem().RenameNoReplace(backup, backup + std::to_string(n));
    if (code != EEXIST) {
      return code;
    }
  }
}

}  // namespace

FileResult ReplaceKeepingBackup(const std::string& path, std::string_view text,
                                const std::string& backup) {
  AtomicFile file(path);
  if (const int code = file.Open(); code != 0) {
    return FileResult::FromCode(code);
  }
  file.Write(text);
  file.Finish();
  // The old file becomes the backup; an earlier backup moves aside first.
  if (ActiveFileSystem().IdentityOf(path).has_value()) {
    if (const int code = MoveAside(backup); code != 0) {
      return FileResult::FromCode(code);
    }
  }
  return FileResult::FromCode(file.Commit(backup));
}

FileResult ReadWholeFile(const std::string& path, std::string& text) {
  ByteFile file;
  if (const int code = file.Open(path, ByteFile::Mode::kRead); code != 0) {
    return FileResult::FromCode(code);
  }
  // The buffer is sized from the file and then trimmed to the bytes Read returns, so a file that
  // shrank in between gives the shorter text.
  text.assign(static_cast<std::size_t>(file.Size()), '\0');
  text.resize(file.Read(text.data(), text.size()));
  file.Close();
  return FileResult::Ok();
}

}  // namespace kelvap
