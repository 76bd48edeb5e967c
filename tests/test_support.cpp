#include "tests/test_support.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvap::test {

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "kelvap-test-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = fs::canonical(tmpl);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only files behind; removal as owner still works on directories we own.
  fs::remove_all(path_, ec);
}

fs::path TempDir::Make(const std::string& relative) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  return p;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string MakeHeader(int prg, int chr, std::uint8_t flags6, std::uint8_t flags7) {
  std::string h = "NES\x1a";
  h += static_cast<char>(prg);
  h += static_cast<char>(chr);
  h += static_cast<char>(flags6);
  h += static_cast<char>(flags7);
  h.append(8, '\0');
  return h;
}

std::string MakeImage(const ImageSpec& spec) {
  std::string img = MakeHeader(spec.prg, spec.chr, spec.flags6, spec.flags7);
  for (std::size_t i = 0; i < spec.reserved.size() && i < 8; ++i) {
    img[8 + i] = spec.reserved[i];
  }
  auto fill = [&](std::size_t size, std::uint32_t bank_seed) {
    std::uint32_t x = bank_seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < size; ++i) {
      x = x * 1103515245u + 12345u;
      img += static_cast<char>(x >> 24);
    }
  };
  if (spec.trainer_data) {
    fill(512, spec.seed * 1000u + 999u);
  }
  for (int b = 0; b < spec.prg; ++b) {
    fill(16384, spec.seed * 1000u + static_cast<std::uint32_t>(b));
  }
  for (int b = 0; b < spec.chr; ++b) {
    fill(8192, spec.seed * 1000u + 500u + static_cast<std::uint32_t>(b));
  }
  img += spec.extra;
  return img;
}

std::string CrcText(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : bytes) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  char buf[9];
  std::snprintf(buf, sizeof buf, "%08x", crc ^ 0xFFFFFFFFu);
  return buf;
}

std::string KelvapBinary() { return KELVAP_BINARY; }
std::string SharedDataDir() { return KELVAP_SHARED_DATA; }

namespace {
std::string Slurp(int fd) {
  std::string out;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) {
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}
}  // namespace

RunResult RunKelvap(const std::vector<std::string>& args, const fs::path& cwd,
                    const fs::path& home) {
  TempDir capture;
  fs::path out_path = capture.path() / "out";
  fs::path err_path = capture.path() / "err";
  pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (chdir(cwd.c_str()) != 0) {
      _exit(126);
    }
    if (!home.empty()) {
      setenv("KELVAP_HOME", home.c_str(), 1);
    } else {
      unsetenv("KELVAP_HOME");
    }
    std::vector<std::string> all{KelvapBinary()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int fo = open(out_path.c_str(), O_RDONLY);
  r.out = Slurp(fo);
  close(fo);
  int fe = open(err_path.c_str(), O_RDONLY);
  r.err = Slurp(fe);
  close(fe);
  return r;
}

}  // namespace kelvap::test
