#pragma once
// Helpers shared by the tests: temporary directories, tiny synthetic images, and running the
// real binary.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kelvap::test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  // path() / relative, with parent directories created.
  fs::path Make(const std::string& relative) const;

 private:
  fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& bytes);
std::string ReadFile(const fs::path& path);

// A synthetic iNES image: header then `prg` x 16 KiB and `chr` x 8 KiB of data. Each bank is
// filled from `seed` and its number, so banks differ unless `repeat_banks` is set.
struct ImageSpec {
  int prg = 1;
  int chr = 1;
  std::uint8_t flags6 = 0;
  std::uint8_t flags7 = 0;
  std::uint32_t seed = 1;
  bool trainer_data = false;  // insert 512 trainer bytes (set flags6 bit 2 yourself)
  std::string extra;          // bytes appended after the banks
  std::string reserved;       // header bytes 8-15 (up to 8)
};
std::string MakeImage(const ImageSpec& spec);
// 16 header bytes.
std::string MakeHeader(int prg, int chr, std::uint8_t flags6, std::uint8_t flags7);
// CRC-32 of bytes, as eight lower-case hex digits (an independent bitwise routine).
std::string CrcText(const std::string& bytes);

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs the kelvap binary with `args` in `cwd`, KELVAP_HOME set to `home` (when not empty),
// standard input from /dev/null.
RunResult RunKelvap(const std::vector<std::string>& args, const fs::path& cwd,
                    const fs::path& home);

// Path of the kelvap binary under test, and of the shared reference data.
std::string KelvapBinary();
std::string SharedDataDir();

}  // namespace kelvap::test
