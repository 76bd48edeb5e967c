/*
 * Builds the fixtures the tests share: private temporary directories, synthetic iNES images, the
 * database lines that name them, CRC-32 text, and readers of the output and of the file tree a run
 * leaves. A CollectionTest owns a TempDir and fills its home and start directories. Database or
 * Config writes the home files, File or Samples puts images under start, AgeFiles backdates them,
 * and Run executes the binary there. Record, DataCrc and PrgCrc read the image's own header bytes,
 * so they expect the layout MakeImage writes.
 */
#include "tests/test_support.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "naming/display_width.hpp"

namespace kelvap::test {

// Tries up to 100 random names and throws when none can be made; path_ keeps the canonical form,
// with links resolved.
TempDir::TempDir() {
  // A random name made here, not by the system, so the same code runs everywhere; creating an
  // existing directory fails, so no two tests share one.
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // Eight hex digits of a 32-bit value, e.g. kelvap-test-0000002a, fit easily in the buffer.
    std::snprintf(name, sizeof name, "kelvap-test-%08x", static_cast<unsigned>(random()));
    std::error_code ec;
    if (fs::create_directory(base / name, ec)) {
      fs::permissions(base / name, fs::perms::owner_all, ec);  // private, as other users may run
      path_ = fs::canonical(base / name);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary directory in " + base.string());
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files behind; removal as owner still works on directories we own.
  fs::remove_all(path_, ec);
}

// Creates only the parents: for "a/b.nes" it makes path_/a, and b.nes is left to the caller.
fs::path TempDir::Make(const std::string& relative) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  return p;
}

bool OnWindows() { return fs::path::preferred_separator == '\\'; }

std::string Native(const std::string& path) {
  if (!OnWindows()) {
    return path;
  }
  std::string out = path;
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

std::string NativeAbsolute(const std::string& path) {
  const std::string out = Native(path);
  // Only a lone leading backslash gets the current drive's name, e.g. \roms becomes C:\roms on
  // drive C; two leading backslashes begin a network path and are kept.
  if (OnWindows() && !out.empty() && out[0] == '\\' && (out.size() < 2 || out[1] != '\\')) {
    return fs::current_path().root_name().string() + out;
  }
  return out;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // Truncates any existing file; the check after the write throws on a failed open or a failed
  // write alike.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string ReadFile(const fs::path& path) {
  // A missing or unreadable file yields an empty string rather than an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts are stored as one byte each, so values above 255 wrap; bytes 8 to 15 are zero.
std::string MakeHeader(int prg, int chr, std::uint8_t flags6, std::uint8_t flags7) {
  std::string h = "NES\x1a";
  h += static_cast<char>(prg);
  h += static_cast<char>(chr);
  h += static_cast<char>(flags6);
  h += static_cast<char>(flags7);
  h.append(8, '\0');
  return h;
}

std::string MakeImage(const ImageRecipe& recipe) {
  std::string img = MakeHeader(recipe.prg, recipe.chr, recipe.flags6, recipe.flags7);
  for (std::size_t i = 0; i < recipe.reserved.size() && i < 8; ++i) {
    img[8 + i] = recipe.reserved[i];
  }
  // Each byte is the top byte of a 32-bit state stepped once per byte from the bank's seed, so the
  // same recipe always gives the same image.
  auto fill = [&](std::size_t size, std::uint32_t bank_seed) {
    std::uint32_t x = bank_seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
      x = x * 1103515245u + 12345u;
      img += static_cast<char>(x >> 24);
    }
  };
  // Trainer bytes precede the PRG banks; seeds are seed*1000 plus the bank number for PRG, plus
  // 500 for CHR and 999 for the trainer, so they stay apart while counts are below 499.
  if (recipe.trainer_data) {
    fill(512, recipe.seed * 1000u + 999u);
  }
  for (int b = 0; b < recipe.prg; ++b) {
    fill(16384, recipe.seed * 1000u + static_cast<std::uint32_t>(b));
  }
  for (int b = 0; b < recipe.chr; ++b) {
    fill(8192, recipe.seed * 1000u + 500u + static_cast<std::uint32_t>(b));
  }
  img += recipe.extra;
  return img;
}

std::string CrcText(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) {
      // When the low bit is set, 0u - 1 is all ones and the polynomial is XORed in; otherwise the
      // mask is zero.
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", crc ^ 0xFFFFFFFFu);
  return buf;
}

// A byte fed to the reflected CRC is XORed into the register's low byte, so four bytes fed
// from state s act as four zero bytes fed from s ^ word. The word is thus the state that four
// zero bytes take to the wanted register, undone bit by bit, XORed with s.
std::string WithCrc(std::string bytes, const std::string& crc) {
  constexpr std::uint32_t kPoly = 0xEDB88320u;
  std::uint32_t state = 0xFFFFFFFFu;
  // Stops before the last four bytes; with exactly four bytes the state stays at its start value.
  for (std::size_t i = 0; i + 4 < bytes.size(); ++i) {
    state ^= static_cast<unsigned char>(bytes[i]);
    for (int k = 0; k < 8; ++k) {
      state = (state >> 1) ^ (kPoly & (0u - (state & 1u)));
    }
  }
  // The wanted register is the CRC before its final inversion. A set top bit means the forward
  // step shifted out a 1 and XORed the polynomial, so the backward step XORs it back, shifts left
  // and restores the low 1.
  std::uint32_t wanted = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16)) ^ 0xFFFFFFFFu;
  for (int k = 0; k < 32; ++k) {
    wanted = (wanted & 0x80000000u) != 0 ? ((wanted ^ kPoly) << 1) | 1u : wanted << 1;
  }
  const std::uint32_t word = wanted ^ state;
  for (std::size_t i = 0; i < 4; ++i) {
    // Low byte first, since the reflected CRC takes it in first.
    bytes[bytes.size() - 4 + i] = static_cast<char>((word >> (8 * i)) & 0xFFu);
  }
  return bytes;
}

// KELVAP_BINARY, KELVAP_SOURCE_DIR and KELVAP_SHARED_DATA are string macros from the build;
// TestDataDir joins by literal concatenation.
std::string KelvapBinary() { return KELVAP_BINARY; }
std::string TestDataDir() { return KELVAP_SOURCE_DIR "/tests/data"; }
std::string SharedDataDir() {
  const char* dir = std::getenv("KELVAP_SHARED_DATA");
  // An empty variable counts as unset.
  return dir != nullptr && *dir != '\0' ? dir : KELVAP_SHARED_DATA;
}

// Default recipe: 16384 + 8192 = 24576 bytes, rest 0, all counted. A trainer adds 512: rest 512
// drops to 0, so it is kept. An extra 100 bytes give rest 100, which is left out.
std::string DataCrc(const std::string& image) {
  const std::size_t length = image.size() - 16;
  std::size_t rest = length % 8192;
  if (rest >= 512) {
    rest -= 512;
  }
  return CrcText(image.substr(16, length - rest));
}

std::string PrgCrc(const std::string& image) {
  // substr clips at the end, so an image shorter than its header claims gives the CRC of what is
  // there.
  return CrcText(image.substr(16, static_cast<std::size_t>(image[4]) * 16384));
}

namespace {
int Byte(const std::string& image, int at) {
  return static_cast<std::uint8_t>(image[static_cast<std::size_t>(at)]);
}
}  // namespace

std::string Record(const std::string& name, const std::string& image, const std::string& tags) {
  // Fields joined by ';': data CRC, PRG CRC, name, header bytes 6, 7, 4 and 5 in decimal, then the
  // tags.
  return DataCrc(image) + ";" + PrgCrc(image) + ";" + name + ";" + std::to_string(Byte(image, 6)) +
         ";" + std::to_string(Byte(image, 7)) + ";" + std::to_string(Byte(image, 4)) + ";" +
         std::to_string(Byte(image, 5)) + ";" + tags;
}

std::string RecordWithHeader(const std::string& name, const std::string& image,
                             const std::string& tags) {
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  // Two lower-case digits per byte, high nibble first: 32 characters for 16 bytes.
  for (unsigned char c : image.substr(0, 16)) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return Record(name, image, tags) + ";" + hex;
}

std::string FromHex(const std::string& hex) {
  std::string bytes;
  // An odd trailing digit is ignored; stoi throws on a pair that is not hex.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

std::string Digest(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes, " + CrcText(bytes);
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

std::string Row(const std::string& status, const std::string& name, const std::string& rest) {
  // A name wider than 40 columns is not cut; the field grows to its display width.
  return status + PadToWidth(name, std::max(40, DisplayWidth(name))) + rest;
}

std::string WithoutTime(const std::string& out) {
  // The last occurrence; everything from it on, its line end included, is dropped.
  const std::size_t at = out.rfind("Finished in ");
  return at == std::string::npos ? out : out.substr(0, at);
}

bool HasLine(const std::string& out, const std::string& line) {
  // The added leading line end lets the first line match; the searched line needs its own line
  // end, so a final line without one never matches.
  return ("\n" + out).find("\n" + line + "\n") != std::string::npos;
}

std::vector<std::string> FilesUnder(const fs::path& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  // An error stops the walk quietly with the files found so far; a missing dir gives an empty
  // list.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // A link that loops is listed as what it is, an entry.
    std::error_code link_ec;
    // A failed check returns false, so such an entry is listed as a file.
    if (!it->is_directory(link_ec)) {
      files.push_back(it->path().lexically_relative(dir).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::map<std::string, std::string> TreeOf(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  // Unlike FilesUnder this throws on errors and keeps directories, so two trees compared as maps
  // differ by an empty directory too.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string rel = entry.path().lexically_relative(dir).generic_string();
    tree[rel] = entry.is_directory() ? "<dir>" : Digest(ReadFile(entry.path()));
  }
  return tree;
}

CollectionTest::CollectionTest() : home_(tmp_.path() / "home"), start_(tmp_.path() / "start") {
  fs::create_directories(home_);
  fs::create_directories(start_);
}

void CollectionTest::Database(std::vector<std::string> lines) {
  // Each line starts with its data CRC, so a plain string sort puts them in checksum order.
  std::sort(lines.begin(), lines.end());
  WriteDatabaseText(lines);
}

void CollectionTest::WriteDatabaseText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // CRLF line ends on every platform.
    text += line + "\r\n";
  }
  WriteFile(home_ / "nesdbase.dat", text);
}

void CollectionTest::Config(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\r\n";
  }
  WriteFile(home_ / "kelvap.cfg", text);
}

void CollectionTest::File(const std::string& rel, const std::string& bytes) {
  WriteFile(start_ / rel, bytes);
}

void CollectionTest::Samples(const std::string& sub) {
  const fs::path samples = fs::path(KELVAP_SOURCE_DIR) / "samples";
  // copy_file throws if home already holds a database, so Samples must come before any Database
  // call.
  fs::copy_file(samples / "nesdbase.dat", home_ / "nesdbase.dat");
  // File by file: a recursive fs::copy into an existing directory copies nothing with MinGW.
  const fs::path roms = samples / "roms";
  for (const auto& entry : fs::recursive_directory_iterator(roms)) {
    const fs::path to = start_ / sub / entry.path().lexically_relative(roms);
    if (entry.is_directory()) {
      fs::create_directories(to);
    } else {
      fs::create_directories(to.parent_path());
      fs::copy_file(entry.path(), to);
    }
  }
}

RunResult CollectionTest::Run(const std::vector<std::string>& args, int exit_code) {
  RunResult r = RunKelvap(args, start_, home_);
  EXPECT_EQ(exit_code, r.exit_code) << r.err;
  return r;
}

void CollectionTest::AgeFiles() {
  for (const std::string& rel : FilesUnder(start_)) {
    // An hour back, well past the 3-second window.
    fs::last_write_time(start_ / rel, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
}

std::string CollectionTest::Header(const std::string& rel, const std::string& pattern) const {
  return "\n" + start_.generic_string() + "/" + (rel.empty() ? "" : rel + "/") + pattern + "\n";
}

}  // namespace kelvap::test
