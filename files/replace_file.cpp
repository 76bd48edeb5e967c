#include "files/replace_file.hpp"

#include <cerrno>

#include "files/byte_file.hpp"
#include "files/fatal_io_error.hpp"
#include "files/file_system.hpp"
#include "files/temp_file.hpp"

namespace kelvap {

namespace {

// An earlier backup goes to the first free numbered name.
int MoveAside(const std::string& backup) {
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
    (void)ActiveFileSystem().DeleteFile(temp_path);
    throw;
  }
  if (ActiveFileSystem().IdentityOf(path).has_value()) {
    int code = MoveAside(backup);
    if (code == 0) {
      code = AddName(path, backup);
    }
    if (code != 0) {
      (void)ActiveFileSystem().DeleteFile(temp_path);
      return code;
    }
  }
  if (const int code = ActiveFileSystem().RenameReplacing(temp_path, path); code != 0) {
    (void)ActiveFileSystem().DeleteFile(temp_path);
    return code;
  }
  ActiveFileSystem().SyncDirectory(DirPartOf(path));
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
