// Running the program under test on POSIX: fork, redirect, exec.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/test_support.hpp"

namespace kelvap::test {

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

RunResult RunKelvap(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home,
                    const std::vector<std::string>& wrapper) {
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
    std::vector<std::string> all = wrapper;
    all.push_back(KelvapBinary());
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) {
      argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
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
