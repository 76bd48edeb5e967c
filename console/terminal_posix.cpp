// The terminal seam on POSIX: termios for the keys, ANSI sequences for the cursor and the title.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "console/screen_text.hpp"
#include "console/terminal.hpp"
#include "files/fatal_io_error.hpp"
#include "naming/printable_text.hpp"

namespace kelvap::console {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReplyTimeoutMs = 200;    // the terminal's answer to a cursor query
constexpr int kSequenceGapMs = 50;      // the bytes of one key's escape sequence
constexpr int kFailedQueriesLimit = 3;  // then the row is only tracked
constexpr int kClearColumns = 80;
constexpr int kEsc = 27;
constexpr int kEnter = 13;

// A terminal device whose settings the layer changes, with what to put back. The signal
// handlers read these, so they are plain statics filled before any handler is installed.
struct Tty {
  int fd = -1;
  termios original{};
  termios applied{};
  volatile sig_atomic_t changed = 0;
};

Tty g_keys;    // standard input, when it is a terminal
Tty g_answer;  // the terminal of standard output, when standard input is another file
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_stop_time = 0;     // when the last stop was asked for, in 0.1 s
volatile sig_atomic_t g_title_pushed = 0;  // the terminal's own title is saved on its stack

// A second stop request within this time ends the program at once.
constexpr int kSecondStopTenths = 30;
constexpr char kPushTitle[] = "\x1b[22;0t";
constexpr char kPopTitle[] = "\x1b[23;0t";

// A decoded key: its character and, for a key without one, the PC keyboard code.
struct Key {
  int ch;
  int ext;
};

enum class KeyMode { kOriginal, kKeys, kRaw };

struct State {
  bool detected = false;
  bool initialised = false;
  bool out_tty = false;
  bool in_tty = false;
  bool smart = false;  // both are terminals and TERM is not dumb: the terminal may be changed
  std::string out;
  bool out_closed = false;  // the reader of standard output has gone
  bool processed = true;
  bool key_mode = false;  // non-canonical input was asked for while processed input is on
  KeyMode mode = KeyMode::kOriginal;
  bool input_gone = false;        // the terminal hung up
  std::deque<unsigned char> raw;  // bytes read from the terminal, not yet decoded
  std::deque<Key> keys;
  int pending = 0;  // extended code for the next GetKey
  int row = 1;      // tracked cursor position, used when the terminal does not answer
  int column = 1;
  bool column_known = false;
  bool row_exact = false;  // the terminal answered the last query
  int failed_queries = 0;
};

State g;

void Detect() {
  if (g.detected) {
    return;
  }
  g.detected = true;
  g.out_tty = ::isatty(STDOUT_FILENO) == 1;
  g.in_tty = ::isatty(STDIN_FILENO) == 1;
  // Output into a pipe (a pager) or a dumb terminal gets no escape sequence, and a terminal the
  // program does not write to keeps its modes: the pager saves and restores them itself.
  const char* term = std::getenv("TERM");
  g.smart =
      g.out_tty && g.in_tty && term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

// --- Signal-safe restore -------------------------------------------------------------------

void PutBack(Tty& tty) {
  if (tty.changed) {
    ::tcsetattr(tty.fd, TCSANOW, &tty.original);
    tty.changed = 0;
  }
}

void RestoreTerminals() {
  PutBack(g_keys);
  PutBack(g_answer);
}

// Gives the terminal back the title it had before the run.
void PopTitle() {
  if (g_title_pushed) {
    g_title_pushed = 0;
    ssize_t ignored = ::write(STDOUT_FILENO, kPopTitle, sizeof kPopTitle - 1);
    (void)ignored;
  }
}

int NowTenths() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>(now.tv_sec * 10 + now.tv_nsec / 100000000);
}

struct sigaction g_previous[NSIG];

// A fatal signal: the terminal gets its settings back, then the signal takes its former course.
void OnFatalSignal(int sig) {
  RestoreTerminals();
  PopTitle();
  ::sigaction(sig, &g_previous[sig], nullptr);
  ::raise(sig);
}

// The first stop request lets the image in hand finish; a second one soon after ends the
// program at once, with the terminal as it was. Images are never left half-written.
void OnStopSignal(int) {
  const int now = NowTenths();
  if (g_stop && now - g_stop_time <= kSecondStopTenths) {
    RestoreTerminals();
    PopTitle();
    constexpr char kMessage[] = "\nkelvap: stopped at once\n";
    ssize_t ignored = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    (void)ignored;
    ::_exit(130);
  }
  g_stop = 1;
  g_stop_time = now;
}

// Ctrl+Z with processed input on: stop with the terminal as it was, take the settings up again
// when continued in the foreground.
void OnSuspend(int sig) {
  const int saved_errno = errno;
  const bool keys_changed = g_keys.changed;
  const bool answer_changed = g_answer.changed;
  RestoreTerminals();
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  struct sigaction mine {};
  ::sigaction(sig, &dfl, &mine);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(sig);
  ::sigprocmask(SIG_BLOCK, &set, nullptr);
  ::sigaction(sig, &mine, nullptr);
  if (keys_changed && ::tcgetpgrp(g_keys.fd) == ::getpgrp()) {
    ::tcsetattr(g_keys.fd, TCSANOW, &g_keys.applied);
    g_keys.changed = 1;
  }
  if (answer_changed && ::tcgetpgrp(g_answer.fd) == ::getpgrp()) {
    ::tcsetattr(g_answer.fd, TCSANOW, &g_answer.applied);
    g_answer.changed = 1;
  }
  errno = saved_errno;
}

void Handle(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
}

// A signal that ends the program restores the terminal first; one that was ignored stays so.
void HandleFatal(int sig) {
  if (g_previous[sig].sa_handler == SIG_IGN) {
    ::sigaction(sig, &g_previous[sig], nullptr);
    return;
  }
  Handle(sig, OnFatalSignal, 0);
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP};
constexpr int kBreakSignals[] = {SIGINT, SIGTERM, SIGHUP};

// --- Terminal devices ----------------------------------------------------------------------

bool SameDevice(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_rdev == sb.st_rdev;
}

bool Foreground(const Tty& tty) { return tty.fd >= 0 && ::tcgetpgrp(tty.fd) == ::getpgrp(); }

bool SetMode(Tty& tty, const termios& mode) {
  int result;
  do {
    result = ::tcsetattr(tty.fd, TCSANOW, &mode);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    return false;
  }
  tty.applied = mode;
  tty.changed = 1;
  return true;
}

// Keys one by one without echo; without processed input the signal characters are keys too.
termios KeyModeOf(const termios& base, bool processed) {
  termios mode = base;
  mode.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  mode.c_iflag &= ~(ICRNL | INLCR | IGNCR);
  if (!processed) {
    mode.c_lflag &= ~ISIG;
  }
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// Puts standard input into the mode the flags ask for; false when it is not the foreground
// terminal (a background job must not touch it).
bool ApplyKeyMode() {
  if (g_keys.fd < 0 || !Foreground(g_keys)) {
    return false;
  }
  KeyMode wanted = KeyMode::kOriginal;
  if (!g.processed) {
    wanted = KeyMode::kRaw;
  } else if (g.key_mode) {
    wanted = KeyMode::kKeys;
  }
  if (wanted == g.mode && (wanted == KeyMode::kOriginal || g_keys.changed)) {
    return true;
  }
  bool ok;
  if (wanted == KeyMode::kOriginal) {
    PutBack(g_keys);
    ok = true;
  } else {
    ok = SetMode(g_keys, KeyModeOf(g_keys.original, wanted != KeyMode::kRaw));
  }
  if (ok) {
    g.mode = wanted;
  }
  return ok;
}

// --- Output --------------------------------------------------------------------------------

void WriteAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDOUT_FILENO, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n < 0 && errno == EPIPE) {
      g.out_closed = true;  // nobody reads on: no error, as for any tool in a pipe
      return;
    }
    if (n <= 0) {
      throw FatalIoError("standard output", n < 0 ? errno : EIO);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void FlushOut() {
  if (g.out_closed) {
    g.out.clear();
  }
  if (g.out.empty()) {
    return;
  }
  // Emptied first: after a failed write nothing is tried again.
  std::string text;
  text.swap(g.out);
  WriteAll(text.data(), text.size());
}

struct Size {
  int columns;
  int rows;
};

Size TerminalSize() {
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0) {
    return {80, 24};
  }
  return {ws.ws_col, ws.ws_row};
}

// Follows the cursor through written text, for terminals that do not answer a query.
void Track(std::string_view text) {
  const Size size = TerminalSize();
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n') {
      g.row = std::min(g.row + 1, size.rows);
      g.column = 1;
      g.column_known = true;
    } else if (byte == '\r') {
      g.column = 1;
      g.column_known = true;
    } else if (byte == '\b') {
      g.column = std::max(g.column - 1, 1);
    } else if (byte == '\t') {
      g.column = (g.column - 1) / 8 * 8 + 9;
    } else if (byte >= 0x20 && byte != 0x7f) {
      ++g.column;
    }
    if (g.column > size.columns) {
      g.column -= size.columns;
      g.row = std::min(g.row + 1, size.rows);
    }
  }
}

// --- Input ---------------------------------------------------------------------------------

// Reads what the terminal holds now, waiting up to `timeout_ms` for the first byte. False when
// nothing came.
bool ReadInput(int fd, int timeout_ms, std::deque<unsigned char>& into) {
  pollfd p{fd, POLLIN, 0};
  const int ready = ::poll(&p, 1, timeout_ms);
  if (ready <= 0) {
    return false;
  }
  unsigned char buffer[256];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n <= 0) {
    if (fd == g_keys.fd && (n == 0 || (errno != EINTR && errno != EAGAIN))) {
      g.input_gone = true;
    }
    return false;
  }
  into.insert(into.end(), buffer, buffer + n);
  return true;
}

// The number of a "CSI n ~" key: Home 71, Ins 82, Del 83, End 79, PgUp 73, PgDn 81, F1-F12.
int TildeKeyCode(int number) {
  static constexpr int kCodes[] = {0,  71, 82, 83, 79, 73, 81, 71, 79, 0, 0,   59, 60,
                                   61, 62, 63, 0,  64, 65, 66, 67, 68, 0, 133, 134};
  return number >= 0 && number < static_cast<int>(std::size(kCodes)) ? kCodes[number] : 0;
}

// The final letter of a cursor or function key sequence (CSI or SS3).
int LetterKeyCode(unsigned char final) {
  switch (final) {
    case 'A':
      return 72;
    case 'B':
      return 80;
    case 'C':
      return 77;
    case 'D':
      return 75;
    case 'H':
      return 71;
    case 'F':
      return 79;
    case 'P':
    case 'Q':
    case 'S':
      return 59 + (final - 'P');  // F1, F2, F4 (F3's "R" is also the cursor report)
    case 'Z':
      return 15;  // Shift+Tab
    default:
      return 0;
  }
}

void PushExtended(int code) {
  if (code != 0) {
    g.keys.push_back({0, code});
  }
}

// Decodes the escape sequence at the front of raw. Returns false when it is incomplete and
// more bytes may still come; with `final_try` what is there is taken as it stands.
bool DecodeEscape(bool final_try) {
  std::deque<unsigned char>& raw = g.raw;
  if (raw.size() == 1 || raw[1] == kEsc) {
    if (raw.size() == 1 && !final_try) {
      return false;
    }
    raw.pop_front();
    g.keys.push_back({kEsc, 0});  // Esc alone
    return true;
  }
  if (raw[1] == 'O') {  // SS3: one letter follows
    if (raw.size() < 3) {
      if (final_try) {
        raw.clear();
      }
      return final_try;
    }
    PushExtended(LetterKeyCode(raw[2]));
    raw.erase(raw.begin(), raw.begin() + 3);
    return true;
  }
  if (raw[1] != '[') {  // Alt and a key: the key
    g.keys.push_back({raw[1], 0});
    raw.erase(raw.begin(), raw.begin() + 2);
    return true;
  }
  // CSI: parameter bytes, then one final byte; the Linux console's F1-F5 are "[[A"-"[[E".
  std::size_t i = 2;
  if (i < raw.size() && raw[i] == '[') {
    ++i;
  } else {
    while (i < raw.size() && raw[i] >= 0x20 && raw[i] <= 0x3f) {
      ++i;
    }
  }
  if (i >= raw.size()) {
    if (final_try) {
      raw.clear();
    }
    return final_try;
  }
  const unsigned char final = raw[i];
  if (raw[2] == '[') {
    PushExtended(final >= 'A' && final <= 'E' ? 59 + (final - 'A') : 0);
  } else if (final == '~') {
    int number = 0;
    for (std::size_t k = 2; k < i && raw[k] >= '0' && raw[k] <= '9'; ++k) {
      number = std::min(number * 10 + (raw[k] - '0'), 1000);
    }
    PushExtended(TildeKeyCode(number));
  } else {
    PushExtended(LetterKeyCode(final));  // cursor reports and other sequences give nothing
  }
  raw.erase(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  return true;
}

// Turns the bytes read so far into keys, waiting a moment for the rest of an escape sequence.
void DecodeKeys() {
  while (!g.raw.empty()) {
    const unsigned char byte = g.raw.front();
    if (byte != kEsc) {
      g.raw.pop_front();
      g.keys.push_back({byte == 0x7f ? 8 : byte, 0});  // the Backspace key sends DEL
      continue;
    }
    if (!DecodeEscape(false)) {
      const bool more = ReadInput(g_keys.fd, kSequenceGapMs, g.raw);
      DecodeEscape(!more);
    }
  }
}

// True when standard input is a terminal the program may read keys from now.
bool KeysReady() {
  Initialise();
  if (g_keys.fd < 0 || g.input_gone) {
    return false;
  }
  g.key_mode = true;
  return ApplyKeyMode();
}

// --- Cursor query --------------------------------------------------------------------------

struct Position {
  int row;
  int column;
};

// Finds "ESC [ row ; column R" in bytes; the bytes around it are returned in `rest`.
std::optional<Position> TakeReply(std::deque<unsigned char>& bytes,
                                  std::deque<unsigned char>& rest) {
  for (std::size_t start = 0; start < bytes.size(); ++start) {
    if (bytes[start] != kEsc || start + 1 >= bytes.size() || bytes[start + 1] != '[') {
      continue;
    }
    int numbers[2] = {0, 0};
    int which = 0;
    bool digits = false;
    std::size_t i = start + 2;
    for (; i < bytes.size(); ++i) {
      const unsigned char c = bytes[i];
      if (c >= '0' && c <= '9') {
        numbers[which] = std::min(numbers[which] * 10 + (c - '0'), 100000);
        digits = true;
      } else if (c == ';' && which == 0 && digits) {
        which = 1;
        digits = false;
      } else {
        break;
      }
    }
    if (i < bytes.size() && bytes[i] == 'R' && which == 1 && digits) {
      rest.insert(rest.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
      rest.insert(rest.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i) + 1, bytes.end());
      return Position{numbers[0], numbers[1]};
    }
  }
  return std::nullopt;
}

// The terminal of standard output when the program may read its answer.
Tty* AnswerTty() {
  if (g_keys.fd >= 0 && !g.input_gone && SameDevice(g_keys.fd, STDOUT_FILENO)) {
    return Foreground(g_keys) ? &g_keys : nullptr;
  }
  return Foreground(g_answer) ? &g_answer : nullptr;
}

// Asks the terminal where the cursor is. Keys typed meanwhile are kept for GetKey.
std::optional<Position> AskPosition() {
  Initialise();
  if (!g.smart || g.failed_queries >= kFailedQueriesLimit) {
    return std::nullopt;
  }
  Tty* tty = AnswerTty();
  if (tty == nullptr) {
    return std::nullopt;
  }
  FlushOut();
  // Typing in a terminal that is not standard input is not meant for the program.
  std::deque<unsigned char> dropped;
  std::deque<unsigned char>& keep = tty == &g_keys ? g.raw : dropped;
  const bool was_changed = tty->changed;
  const termios before = tty->applied;
  const bool canonical = !was_changed || (before.c_lflag & ICANON) != 0;
  if (canonical && !SetMode(*tty, KeyModeOf(was_changed ? before : tty->original, true))) {
    return std::nullopt;
  }
  // A late answer to an earlier query is read first, so it is not taken for this one.
  while (ReadInput(tty->fd, 0, keep)) {
  }
  WriteAll("\x1b[6n", 4);
  std::deque<unsigned char> bytes;
  std::optional<Position> reply;
  const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
  while (!reply) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      break;
    }
    if (ReadInput(tty->fd, static_cast<int>(left), bytes)) {
      reply = TakeReply(bytes, keep);
    }
  }
  if (!reply) {
    keep.insert(keep.end(), bytes.begin(), bytes.end());
  }
  if (canonical) {
    if (was_changed) {
      SetMode(*tty, before);
    } else {
      PutBack(*tty);
    }
  }
  g.failed_queries = reply ? 0 : g.failed_queries + 1;
  return reply;
}

}  // namespace

// --- Interface -----------------------------------------------------------------------------

void Initialise() {
  if (g.initialised) {
    return;
  }
  g.initialised = true;
  Detect();
  if (g.smart && ::tcgetattr(STDIN_FILENO, &g_keys.original) == 0) {
    g_keys.fd = STDIN_FILENO;
    g_keys.applied = g_keys.original;
  }
  if (g.smart && (g_keys.fd < 0 || !SameDevice(g_keys.fd, STDOUT_FILENO))) {
    const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && SameDevice(fd, STDOUT_FILENO) && ::tcgetattr(fd, &g_answer.original) == 0) {
      g_answer.fd = fd;
      g_answer.applied = g_answer.original;
    } else if (fd >= 0) {
      ::close(fd);
    }
  }
  // A closed pipe on standard output is reported as a failed write, not a silent death.
  Handle(SIGPIPE, SIG_IGN, 0);
  // The dispositions found at start, so a fatal signal can go on to its former course.
  for (const int sig : kFatalSignals) {
    ::sigaction(sig, nullptr, &g_previous[sig]);
    HandleFatal(sig);
  }
  for (const int sig : kBreakSignals) {
    ::sigaction(sig, nullptr, &g_previous[sig]);
    HandleFatal(sig);
  }
  struct sigaction previous {};
  ::sigaction(SIGTSTP, nullptr, &previous);
  if (previous.sa_handler == SIG_DFL) {
    Handle(SIGTSTP, OnSuspend, SA_RESTART);
  }
  std::atexit(Restore);
}

void Restore() {
  try {
    FlushOut();
  } catch (const FatalIoError&) {
    // The run is ending; the failure has been or cannot be reported.
  }
  RestoreTerminals();
  PopTitle();
  g.mode = KeyMode::kOriginal;
}

void Write(std::string_view text) {
  Detect();
  g.out.append(text);
  if (g.out_tty) {
    Track(text);
  }
  if (FlushAfterWrite(text, g.out.size(), g.out_tty)) {
    FlushOut();
  }
}

void Flush() { FlushOut(); }

bool OutputClosed() { return g.out_closed; }

void WriteError(std::string_view message) {
  try {
    FlushOut();
  } catch (const FatalIoError&) {
    // Standard output failed; the message still goes to standard error.
  }
  const std::string line = ErrorLine(message);
  const char* data = line.data();
  std::size_t size = line.size();
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, data, size);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string_view LineEnd() { return "\n"; }

bool OutputIsTerminal() {
  Detect();
  return g.out_tty;
}

bool InputIsTerminal() {
  Detect();
  return g.in_tty;
}

bool Interactive() {
  Detect();
  return g.smart;
}

void ConsoleTitle(std::string_view title) {
  Detect();
  if (!g.smart) {
    return;
  }
  if (!g_title_pushed) {
    g.out.append(kPushTitle);
    g_title_pushed = 1;
  }
  // Control characters of a file name would end the sequence early or start another.
  std::string text = "\x1b]0;" + PrintableText(title);
  text.push_back('\a');
  g.out.append(text);
}

int CursorRow() {
  Detect();
  if (!g.smart) {
    return 1;
  }
  const std::optional<Position> position = AskPosition();
  g.row_exact = position.has_value();
  if (position) {
    g.row = position->row;
    g.column = position->column;
    g.column_known = true;
  }
  return g.row;
}

void CursorTo(int column, int row) {
  Detect();
  if (!g.smart) {
    return;
  }
  column = std::max(column, 1);
  row = std::max(row, 1);
  const Size size = TerminalSize();
  row = std::min(row, size.rows);
  if (g.row_exact) {
    g.out.append("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H");
  } else {
    // Only counted rows: moving by the difference still finds a row counted from the same
    // start, wherever on the screen the run began.
    if (row != g.row) {
      g.out.append("\x1b[" + std::to_string(std::abs(row - g.row)) + (row < g.row ? "A" : "B"));
    }
    g.out.append("\r");
    if (column > 1) {
      g.out.append("\x1b[" + std::to_string(column - 1) + "C");
    }
  }
  g.row = row;
  g.column = std::min(column, size.columns);
  g.column_known = true;
}

void ClearLineEnd() {
  Detect();
  if (!g.smart) {
    return;
  }
  if (TerminalSize().columns > kClearColumns && !g.column_known) {
    if (const std::optional<Position> position = AskPosition()) {
      g.row = position->row;
      g.column = position->column;
      g.column_known = true;
    }
  }
  if (TerminalSize().columns <= kClearColumns || !g.column_known) {
    g.out.append("\x1b[K");
    return;
  }
  // A wide terminal is blanked only to column 80, as in a classic console.
  const int count = kClearColumns + 1 - g.column;
  if (count > 0) {
    g.out.append(static_cast<std::size_t>(count), ' ');
    g.out.append("\x1b[" + std::to_string(count) + "D");
  }
}

bool KeyWaiting() {
  if (g.pending != 0 || !g.keys.empty()) {
    return true;
  }
  if (!KeysReady()) {
    return false;
  }
  while (ReadInput(g_keys.fd, 0, g.raw)) {
  }
  DecodeKeys();
  return !g.keys.empty();
}

int GetKey() {
  FlushOut();
  if (g.pending != 0) {
    // As in the classic console, keys typed after an extended key are dropped.
    const int code = g.pending;
    g.pending = 0;
    g.keys.clear();
    g.raw.clear();
    if (KeysReady()) {
      ::tcflush(g_keys.fd, TCIFLUSH);
    }
    return code;
  }
  if (g.keys.empty() && !KeysReady()) {
    return g.input_gone ? kEsc : kEnter;
  }
  while (g.keys.empty()) {
    DecodeKeys();
    if (!g.keys.empty()) {
      break;
    }
    if (g_stop || g.input_gone) {
      return kEsc;  // a stop request or a closed terminal ends the wait
    }
    ReadInput(g_keys.fd, -1, g.raw);
  }
  const Key key = g.keys.front();
  g.keys.pop_front();
  g.pending = key.ext;
  return key.ch;
}

void SetProcessedInput(bool on) {
  Initialise();
  g.processed = on;
  if (on) {
    g.key_mode = false;
  }
  ApplyKeyMode();
}

bool ProcessedInput() { return g.processed; }

void InstallBreakHandler(bool on) {
  Initialise();
  for (const int sig : kBreakSignals) {
    if (on) {
      Handle(sig, OnStopSignal, SA_RESTART);
    } else {
      HandleFatal(sig);
    }
  }
}

void RequestStop() {
  g_stop_time = NowTenths();
  g_stop = 1;
  // Ctrl+C is a signal again, so a second one can end the program at once.
  if (!g.processed) {
    SetProcessedInput(true);
  }
}

bool StopRequested() { return g_stop != 0; }

}  // namespace kelvap::console
