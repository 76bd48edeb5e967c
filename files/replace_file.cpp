#include "files/replace_file.hpp"

#include <cerrno>

#include "files/byte_file.hpp"
#include "files/fatal_io_error.hpp"
#include "files/platform_fs.hpp"
#include "files/temp_file.hpp"

namespace kelvap {

int ReplaceKeepingBackup(const std::string& path, std::string_view text,
                         const std::string& backup) {
  ByteFile temp;
  std::string temp_path;
  if (const int code = CreateTempFile(DirPartOf(path), temp, temp_path); code != 0) {
    return code;
  }
  try {
    temp.Write(text.data(), text.size());
    temp.Sync();
    temp.Close();
  } catch (const FatalIoError&) {
    (void)DeleteFile(temp_path);
    throw;
  }
  ByteFile old;
  const bool had_old = old.Open(path, ByteFile::Mode::kRead) == 0;
  old.Close();
  if (had_old) {
    // A backup left by an earlier import goes; a failure shows through the rename.
    (void)DeleteFile(backup);
    if (const int code = RenameNoReplace(path, backup); code != 0) {
      (void)DeleteFile(temp_path);
      return code;
    }
  }
  if (const int code = RenameNoReplace(temp_path, path); code != 0) {
    // Something took the name in between: the old file gets its name back.
    if (had_old) {
      (void)RenameNoReplace(backup, path);
    }
    (void)DeleteFile(temp_path);
    return code;
  }
  SyncDirectory(DirPartOf(path));
  return 0;
}

int ReadWholeFile(const std::string& path, std::string& text) {
  ByteFile file;
  if (const int code = file.Open(path, ByteFile::Mode::kRead); code != 0) {
    return code;
  }
  text.assign(static_cast<std::size_t>(file.Size()), '\0');
  text.resize(file.Read(text.data(), text.size()));
  file.Close();
  return 0;
}

}  // namespace kelvap
