#pragma once
// Helpers shared by the tests: temporary directories, tiny synthetic images, and running the
// real binary.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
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

// Expectations are written once for every platform, with "/" as the separator; Native gives
// this platform's form ("\\" on Windows).
std::string Native(const std::string& path);
// The absolute form of such a path as the program resolves it: on Windows, a path beginning
// with "/" lies on the current drive.
std::string NativeAbsolute(const std::string& path);
// Windows (a test of POSIX-only behaviour skips there).
bool OnWindows();
// Running under Wine, on the host's own folders.
bool UnderWine();
// POSIX calls the tests need, each false on Windows (where such a test skips first).
bool RunningAsRoot();
bool GiveToUser(const fs::path& path, int uid);  // owner and group
bool MakeFifo(const fs::path& path);
// The exit code a shell reports for a process killed by SIGKILL.
int KilledExitCode();

void WriteFile(const fs::path& path, const std::string& bytes);
std::string ReadFile(const fs::path& path);

// A synthetic iNES image: header then `prg` x 16 KiB and `chr` x 8 KiB of data. Each bank is
// filled from `seed` and its number, so banks differ unless `repeat_banks` is set.
struct ImageRecipe {
  int prg = 1;
  int chr = 1;
  std::uint8_t flags6 = 0;
  std::uint8_t flags7 = 0;
  std::uint32_t seed = 1;
  bool trainer_data = false;  // insert 512 trainer bytes (set flags6 bit 2 yourself)
  std::string extra;          // bytes appended after the banks
  std::string reserved;       // header bytes 8-15 (up to 8)
};
std::string MakeImage(const ImageRecipe& recipe);
// 16 header bytes.
std::string MakeHeader(int prg, int chr, std::uint8_t flags6, std::uint8_t flags7);
// CRC-32 of bytes, as eight lower-case hex digits (an independent bitwise routine).
std::string CrcText(const std::string& bytes);

// `bytes` (at least four) with its last four bytes chosen so that its CRC-32 is `crc` (eight
// hex digits): an image with the checksum of a real dump, without the dump.
std::string WithCrc(std::string bytes, const std::string& crc);

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
// Runs the kelvap binary (or a copy of it at `binary`) with `args` in `cwd`, KELVAP_HOME set to
// `home` (unset when empty), standard input from the null device; under `wrapper` when given
// (POSIX only: a command on the PATH that runs the rest of its arguments, such as "timeout 60").
RunResult RunKelvap(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home,
                    const std::vector<std::string>& wrapper = {}, const fs::path& binary = {});

// The kelvap binary running with its standard output into a pipe that is read only at the
// end, so the run blocks once the pipe is full: a run held in the middle, to send it signals.
class RunningKelvap {
 public:
  RunningKelvap(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home);
  ~RunningKelvap();
  RunningKelvap(const RunningKelvap&) = delete;
  RunningKelvap& operator=(const RunningKelvap&) = delete;
  // Waits until the pipe is full and the run is held writing to it; false if it ended first.
  bool WaitForBlockedOutput();
  bool StillRunning();
  void Signal(int sig);
  // Reads the rest of the output, waits for the end, and returns all of it.
  RunResult Finish();

 private:
  TempDir capture_;
  fs::path err_path_ = capture_.path() / "err";
  int pid_ = -1;  // the process id
  int out_ = -1;
};

// Path of the kelvap binary under test.
std::string KelvapBinary();
// The small real files the repository carries for its tests (tests/data).
std::string TestDataDir();
// Large reference data kept outside the repository: $KELVAP_SHARED_DATA, or ../shared/data
// beside the source tree. Tests that need it skip when it is absent.
std::string SharedDataDir();

// Checksum of an image's data after its header; trailing bytes short of a whole 8 KiB unit
// are left out, except 512 of them (room for a trainer).
std::string DataCrc(const std::string& image);
// Checksum of the PRG banks the header announces.
std::string PrgCrc(const std::string& image);
// The database line that names `image`, its header taken from the image itself.
std::string Record(const std::string& name, const std::string& image, const std::string& tags);
// The same line with the image's whole 16-byte header as its last field.
std::string RecordWithHeader(const std::string& name, const std::string& image,
                             const std::string& tags);

// Bytes from their hexadecimal form, two digits each.
std::string FromHex(const std::string& hex);

// Size and checksum of bytes, to compare images without printing them: "24592 bytes, 1a2b3c4d".
std::string Digest(const std::string& bytes);

// Lines, each ended by a line end.
std::string Lines(std::initializer_list<std::string> lines);
// A listing line with checksums: status, the name in 40 columns, then the rest as given.
std::string Row(const std::string& status, const std::string& name, const std::string& rest);
// The output without its "Finished in" line, which depends on the clock.
std::string WithoutTime(const std::string& out);
// Whether `out` holds `line` as a whole line.
bool HasLine(const std::string& out, const std::string& line);
// Every file under `dir`, as sorted paths relative to it ("Backup/a.bak").
std::vector<std::string> FilesUnder(const fs::path& dir);
// Every file and directory under `dir` by its relative name ("/" between names): a digest of
// its content, or "<dir>".
std::map<std::string, std::string> TreeOf(const fs::path& dir);

// A collection to run the binary over: a home directory for the database and the
// configuration, and the start directory.
class CollectionTest : public ::testing::Test {
 protected:
  CollectionTest();
  // Writes nesdbase.dat with the lines in checksum order, as lookups require.
  void Database(std::vector<std::string> lines);
  void WriteDatabaseText(const std::vector<std::string>& lines);
  // Writes kelvap.cfg in the home directory.
  void Config(const std::vector<std::string>& lines);
  void File(const std::string& rel, const std::string& bytes);
  // The sample collection (samples/roms) in the start directory, or in `sub` under it, and its
  // database in the home directory.
  void Samples(const std::string& sub = "");
  // Runs in the start directory and expects an end with `exit_code` (0: everything done).
  RunResult Run(const std::vector<std::string>& args, int exit_code = 0);
  // Files made by the test in the start directory count as older than the run: the duplicate
  // test of a sorting run passes over files changed within 3 seconds before it.
  void AgeFiles();
  // The path header of a directory under the start directory.
  std::string Header(const std::string& rel = "", const std::string& pattern = "*.nes") const;

  TempDir tmp_;
  fs::path home_;
  fs::path start_;
};

}  // namespace kelvap::test
