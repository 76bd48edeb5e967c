/*
 * Makes names for and creates temporary files in a given directory, copies bytes between open
 * ByteFiles, and takes the directory part of a path. Each name is the directory plus ".kelvap-",
 * six random characters and ".tmp". Creation opens the file exclusively, so an existing name is
 * never reused.
 */
#include "files/temp_file.hpp"

#include <algorithm>
#include <cerrno>
#include <random>
#include <vector>

#include "files/file_system.hpp"
#include "files/platform_fs.hpp"

namespace kelvap {

namespace {

std::string RandomTag() {
  static std::mt19937_64 generator{std::random_device{}()};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    // The size minus one leaves out the terminating NUL, so each character is one of 36. The
    // generator is seeded once, on first use.
    tag += kLetters[generator() % (sizeof kLetters - 1)];
  }
  return tag;
}

}  // namespace

std::string TempName(const std::string& dir) { return dir + ".kelvap-" + RandomTag() + ".tmp"; }

int CreateTempFile(const std::string& dir, ByteFile& file, std::string& path) {
  int code = EEXIST;
  // A clash with a name left by another run is only retried; any other error is final.
  for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
    path = TempName(dir);
    code = file.Open(path, ByteFile::Mode::kCreateExclusive);
  }
  if (code != 0) {
    path.clear();
  }
  return code;
}

std::uint64_t CopyBytes(ByteFile& from, ByteFile& to, std::uint64_t limit) {
  std::vector<char> block(32768);
  std::uint64_t copied = 0;
  while (copied < limit) {
    // Each block is capped by what remains of limit. A zero-byte read means the source ended.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), limit - copied));
    const std::size_t got = from.Read(block.data(), want);
    if (got == 0) {
      break;
    }
    to.Write(block.data(), got);
    copied += got;
  }
  return copied;
}

std::string DirPartOf(const std::string& path) {
  // On Windows ':' also ends the directory part, so "C:x.nes" gives "C:". On POSIX "/a/b.nes"
  // gives "/a/", and a bare name gives "".
  std::size_t end = path.find_last_of(PathSeparator() == '/' ? "/" : "/\\:");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

}  // namespace kelvap
