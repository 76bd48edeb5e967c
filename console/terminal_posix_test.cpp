// The terminal layer with redirected standard input and output. Each case runs in a child
// process, since the layer works on the process's own standard handles and signals.
// Behaviour in a real terminal is tested by tests/terminal_test.sh.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>

#include "console/terminal.hpp"
#include "files/fatal_io_error.hpp"

namespace kelvap::console {
namespace {

struct ChildRun {
  int status = 0;
  std::string out;
};

// Runs `body` in a child with standard input from /dev/null and standard output into a pipe;
// body's result is the child's exit code.
ChildRun RunChild(const std::function<int()>& body) {
  int fds[2];
  EXPECT_EQ(0, ::pipe(fds));
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    int code = 98;
    try {
      code = body();
    } catch (...) {
      code = 99;
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  ChildRun run;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
    run.out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  ::waitpid(pid, &run.status, 0);
  return run;
}

int ExitCode(const ChildRun& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

TEST(Terminal, RedirectedOutputHoldsNoEscapeSequence) {
  const ChildRun run = RunChild([] {
    Initialise();
    SetProcessedInput(false);
    InstallBreakHandler(true);
    ConsoleTitle("Kelvap");
    Write("first");
    Write(LineEnd());
    CursorTo(1, 5);
    ClearLineEnd();
    Write("second");
    CursorTo(0, 0);
    const int row = CursorRow();
    const bool waiting = KeyWaiting();
    const int key = GetKey();  // returns at once: nobody can press a key
    Write(" row=" + std::to_string(row) + " waiting=" + std::to_string(waiting) +
          " key=" + std::to_string(key) + " terminal=" + std::to_string(OutputIsTerminal()) +
          std::to_string(InputIsTerminal()));
    Restore();
    return 0;
  });
  EXPECT_EQ(0, ExitCode(run));
  EXPECT_EQ("first\nsecond row=1 waiting=0 key=13 terminal=00", run.out);
}

TEST(Terminal, BufferedOutputArrivesWholeAndInOrder) {
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    expected += "line " + std::to_string(i) + "\n";
  }
  const ChildRun run = RunChild([] {
    for (int i = 0; i < 20000; ++i) {
      Write("line " + std::to_string(i));
      Write(LineEnd());
    }
    Restore();  // flushes what is left
    Restore();  // and can be called again
    return 0;
  });
  EXPECT_EQ(0, ExitCode(run));
  EXPECT_EQ(expected, run.out);
}

// A failed write is fatal and names standard output; a reader that has gone is no failure: what
// is written is dropped from then on, and the layer tells.
TEST(Terminal, FailedWriteIsFatalAndNamesStandardOutput) {
  struct Case {
    const char* why;
    int code;  // of the FatalIoError; 0: none, the output is closed
    int (*redirect)();
  };
  const Case cases[] = {
      {"full device", ENOSPC, [] { return ::open("/dev/full", O_WRONLY); }},
      {"pipe without reader (no death by SIGPIPE)", 0,
       [] {
         int fds[2];
         if (::pipe(fds) != 0) {
           return -1;
         }
         ::close(fds[0]);
         return fds[1];
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const ChildRun run = RunChild([&c] {
      const int fd = c.redirect();
      if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
        return 2;
      }
      Initialise();
      Write("text");
      try {
        Flush();
        Write("more");
        Flush();
      } catch (const FatalIoError& error) {
        return error.path() == "standard output" && error.code() == c.code && !OutputClosed() ? 0
                                                                                              : 3;
      }
      return c.code == 0 && OutputClosed() ? 0 : 4;
    });
    EXPECT_EQ(0, ExitCode(run));
  }
}

TEST(Terminal, BreakSignalsAskForAnOrderlyStop) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const ChildRun run = RunChild([sig] {
      InstallBreakHandler(true);
      if (StopRequested()) {
        return 2;
      }
      ::raise(sig);
      return StopRequested() ? 0 : 3;
    });
    EXPECT_EQ(0, ExitCode(run));
  }
}

TEST(Terminal, WithoutBreakHandlerSignalsStillEndTheProgram) {
  for (const int sig : {SIGTERM, SIGABRT}) {
    SCOPED_TRACE(sig);
    const ChildRun run = RunChild([sig] {
      InstallBreakHandler(true);
      InstallBreakHandler(false);
      ::raise(sig);
      return 0;
    });
    ASSERT_TRUE(WIFSIGNALED(run.status));
    EXPECT_EQ(sig, WTERMSIG(run.status));
  }
}

}  // namespace
}  // namespace kelvap::console
