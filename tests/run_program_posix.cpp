// Running the program under test on POSIX: fork, redirect, exec.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "tests/test_support.hpp"

namespace kelvap::test {

namespace {
// Reads until end of file or an error; on a pipe it returns only once every copy of the write end
// is closed, which is usually when the child exits.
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

namespace {
// In a forked child: standard input from /dev/null, output and errors into `out` and `err`,
// then the binary (under `wrapper`) in `cwd` with KELVAP_HOME set to `home`. Never returns.
[[noreturn]] void ExecKelvap(const std::vector<std::string>& args, const fs::path& cwd,
                             const fs::path& home, const std::vector<std::string>& wrapper, int out,
                             int err, const fs::path& binary = {}) {
  // Standard input from /dev/null, so a program that reads it sees end of file at once instead of
  // waiting on the test's terminal.
  int in = open("/dev/null", O_RDONLY);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (chdir(cwd.c_str()) != 0) {
    // Exit code 126 when the directory cannot be entered; _exit skips the atexit handlers and
    // stdio flushing the forked copy inherited from the test.
    _exit(126);
  }
  if (!home.empty()) {
    setenv("KELVAP_HOME", home.c_str(), 1);
  } else {
    unsetenv("KELVAP_HOME");
  }
  // The wrapper comes first so it runs the binary as its own arguments, e.g. {"prlimit", "--as=…",
  // "--", binary, args…}; execvp searches PATH for argv[0].
  std::vector<std::string> all = wrapper;
  all.push_back(binary.empty() ? KelvapBinary() : binary.string());
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only if exec failed: 127, as a shell reports a command it could not run.
  _exit(127);
}

int ExitCodeOf(int status) {
  // Death by a signal reads as 128 plus its number, as in a shell: SIGKILL (9) gives 137, the
  // value KilledExitCode returns.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string SlurpFile(const fs::path& path) {
  int fd = open(path.c_str(), O_RDONLY);
  std::string text = Slurp(fd);
  close(fd);
  return text;
}
}  // namespace

RunResult RunKelvap(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home,
                    const std::vector<std::string>& wrapper, const fs::path& binary) {
  TempDir capture;
  fs::path out_path = capture.path() / "out";
  fs::path err_path = capture.path() / "err";
  pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    ExecKelvap(args, cwd, home, wrapper, open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
               open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), binary);
  }
  int status = 0;
  // Output files are read only after the child has ended, so they hold everything it wrote.
  waitpid(pid, &status, 0);
  RunResult r;
  r.exit_code = ExitCodeOf(status);
  r.out = SlurpFile(out_path);
  r.err = SlurpFile(err_path);
  return r;
}

bool UnderWine() { return false; }

bool RunningAsRoot() { return ::geteuid() == 0; }

bool GiveToUser(const fs::path& path, int uid) {
  return ::chown(path.c_str(), static_cast<uid_t>(uid), static_cast<gid_t>(uid)) == 0;
}

bool MakeFifo(const fs::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

int KilledExitCode() { return 128 + SIGKILL; }

RunningKelvap::RunningKelvap(const std::vector<std::string>& args, const fs::path& cwd,
                             const fs::path& home) {
  int fds[2];
  if (pipe(fds) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_ = fork();
  if (pid_ < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    // The child drops the read end; the parent drops the write end below, or Slurp would never see
    // end of file.
    close(fds[0]);
    ExecKelvap(args, cwd, home, {}, fds[1],
               open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  }
  close(fds[1]);
  out_ = fds[0];
}

RunningKelvap::~RunningKelvap() {
  if (pid_ > 0) {
    // Killing first and then Finish reaps the child and closes the pipe, leaving no zombie behind.
    kill(pid_, SIGKILL);
    (void)Finish();
  }
}

bool RunningKelvap::WaitForBlockedOutput() {
  // 6000 tries of 10 ms: about a minute before giving up.
  for (int tries = 0; tries < 6000; ++tries) {
    int queued = 0;
    // A pipe holding as many bytes as its capacity means the child is blocked writing to it.
    if (ioctl(out_, FIONREAD, &queued) == 0 && queued >= fcntl(out_, F_GETPIPE_SZ)) {
      return true;
    }
    int status = 0;
    // The child ended before filling the pipe; it is reaped here and pid_ set to -1, so Finish and
    // the destructor neither wait for it nor kill it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    usleep(10000);
  }
  return false;
}

bool RunningKelvap::StillRunning() {
  int status = 0;
  return pid_ > 0 && waitpid(pid_, &status, WNOHANG) == 0;
}

void RunningKelvap::Signal(int sig) { kill(pid_, sig); }

RunResult RunningKelvap::Finish() {
  RunResult r;
  // The pipe is drained before waiting, so a child blocked on a full pipe can finish instead of
  // both sides waiting forever.
  r.out = Slurp(out_);
  close(out_);
  int status = 0;
  if (pid_ > 0) {
    waitpid(pid_, &status, 0);
    r.exit_code = ExitCodeOf(status);
  }
  pid_ = -1;
  r.err = SlurpFile(err_path_);
  return r;
}

}  // namespace kelvap::test
