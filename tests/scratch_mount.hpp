#pragma once
// A small tmpfs for fault tests: a full disk, a read-only file system, a second file system to
// move across. Mounting needs root (as in CI); a test skips when it fails. Header-only, so any
// folder's tests can use it.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvap::test {

class ScratchMount {
 public:
  // Mounts a tmpfs of `size` ("256k") on `dir`, which is created.
  ScratchMount(const std::filesystem::path& dir, const std::string& size) : dir_(dir) {
    std::filesystem::create_directories(dir_);
    // A Windows program mounts nothing (under Wine, tools/test_windows.sh maps a drive instead).
    if (std::filesystem::path::preferred_separator == '\\') {
      return;
    }
    mounted_ = Run("mount -t tmpfs -o size=" + size + " kelvap-test " + Quoted());
  }
  ~ScratchMount() {
    if (mounted_) {
      Run("umount " + Quoted());
    }
  }
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::filesystem::path& path() const { return dir_; }
  bool RemountReadOnly() { return Run("mount -o remount,ro " + Quoted()); }

  // Fills the file system with the file "filler" until about `free_bytes` are left.
  bool FillLeaving(std::uint64_t free_bytes) {
    const std::string filler = (dir_ / "filler").string();
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
      return false;
    }
    std::vector<char> block(4096, 'F');
    std::uint64_t written = 0;
    ssize_t n = 0;
    while ((n = ::write(fd, block.data(), block.size())) > 0) {
      written += static_cast<std::uint64_t>(n);
    }
    const off_t keep = static_cast<off_t>(written > free_bytes ? written - free_bytes : 0);
    const bool ok = ::ftruncate(fd, keep) == 0;
    ::close(fd);
    return ok;
  }

 private:
  std::string Quoted() const { return "'" + dir_.string() + "'"; }
  static bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  std::filesystem::path dir_;
  bool mounted_ = false;
};

// Sorted names of the entries of `dir`: what a fault test checks was left behind.
inline std::vector<std::string> EntryNames(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kelvap::test
