#pragma once
// The real disk: the only code that calls the platform's file functions.

#include "files/file_system.hpp"

namespace kelvap {

class DiskFileSystem final : public FileSystem {
 public:
  int Open(const std::string& path, OpenMode mode, LinkRule links,
           std::unique_ptr<OpenFile>& file) override;
  std::vector<DirEntry> ListDirectory(const std::string& dir, int* error) override;
  int MakeDirectories(const std::string& dir) override;
  int RemoveDirectory(const std::string& dir) override;
  bool IsDirectory(const std::string& path) override;
  bool EntryExists(const std::string& path) override;
  bool DirWritable(const std::string& dir) override;
  std::optional<bool> IsReadOnly(const std::string& path) override;
  bool ClearReadOnly(const std::string& path) override;
  int RenameNoReplace(const std::string& from, const std::string& to) override;
  int HardLink(const std::string& from, const std::string& to) override;
  int RenameReplacing(const std::string& from, const std::string& to) override;
  int DeleteFile(const std::string& path) override;
  void SyncDirectory(const std::string& dir) override;
  std::optional<FileId> IdentityOf(const std::string& path) override;
  std::optional<FileId> EntryIdentityOf(const std::string& path) override;
  std::optional<std::time_t> ModifiedTime(const std::string& path) override;
  int TouchNow(const std::string& path) override;
  std::string CanonicalDir(const std::string& dir) override;
  std::string AbsolutePath(const std::string& path) override;
  std::string CurrentDir() override;
};

}  // namespace kelvap
