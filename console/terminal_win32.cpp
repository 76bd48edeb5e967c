// The terminal seam on Windows: the console API when a standard handle is a console, plain bytes
// when it is redirected. Text is UTF-8 inside the program and UTF-16 on the console.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <string>

#include "console/screen_text.hpp"
#include "console/terminal.hpp"
#include "files/fatal_io_error.hpp"
#include "files/wide_text_win32.hpp"
#include "naming/printable_text.hpp"

namespace kelvap::console {
namespace {

constexpr int kClearColumns = 80;
constexpr int kEsc = 27;
constexpr int kEnter = 13;
constexpr DWORD kStopWaitMs = 100;     // how often a key wait looks at a stop request
constexpr DWORD kCloseGraceMs = 4500;  // Windows ends the process 5 s after a close event

// The handler runs on a thread of its own.
std::atomic<bool> g_stop{false};

// A decoded key: its character and, for a key without one, the PC keyboard code.
struct Key {
  int ch;
  int ext;
};

struct State {
  bool detected = false;
  bool initialised = false;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  HANDLE err = INVALID_HANDLE_VALUE;
  bool in_console = false;
  bool out_console = false;
  DWORD in_mode = 0;  // the input mode found at start, put back at the end
  bool processed = true;
  std::string text;         // written, not yet flushed
  bool out_closed = false;  // the reader of standard output has gone
  std::deque<Key> keys;
  int pending = 0;  // extended code for the next GetKey
};

State g;

// GetConsoleMode succeeds only on a console; NUL, a file or a pipe is no terminal.
bool IsConsole(HANDLE handle, DWORD* mode = nullptr) {
  DWORD m = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &m)) {
    return false;
  }
  if (mode != nullptr) {
    *mode = m;
  }
  return true;
}

void Detect() {
  if (g.detected) {
    return;
  }
  g.detected = true;
  g.in = ::GetStdHandle(STD_INPUT_HANDLE);
  g.out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  g.err = ::GetStdHandle(STD_ERROR_HANDLE);
  g.in_console = IsConsole(g.in, &g.in_mode);
  g.out_console = IsConsole(g.out);
}

// The errno-style code FatalIoError carries, for the failures a write can meet.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

// Length of `text` without an unfinished UTF-8 sequence at its end, which waits for the rest.
std::size_t WholeCharacters(const std::string& text) {
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) {
      continue;  // a continuation byte: look further back for the lead
    }
    const std::size_t needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? size - back : size;
  }
  return size;
}

// Writes all of `text` to a console (as UTF-16) or to a redirected handle (as bytes).
// Returns 0 or the system's error code.
DWORD WriteTo(HANDLE handle, bool console, std::string_view text) {
  if (console) {
    const std::wstring wide = Widen(text);
    const wchar_t* data = wide.data();
    std::size_t size = wide.size();
    while (size > 0) {
      DWORD done = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 16 * 1024));
      if (!::WriteConsoleW(handle, data, chunk, &done, nullptr) || done == 0) {
        return ::GetLastError();
      }
      data += done;
      size -= done;
    }
    return 0;
  }
  const char* data = text.data();
  std::size_t size = text.size();
  while (size > 0) {
    DWORD done = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 20));
    if (!::WriteFile(handle, data, chunk, &done, nullptr)) {
      return ::GetLastError();
    }
    if (done == 0) {
      return ERROR_WRITE_FAULT;
    }
    data += done;
    size -= done;
  }
  return 0;
}

void FlushOut() {
  Detect();
  if (g.out_closed) {
    g.text.clear();
  }
  const std::size_t whole = g.out_console ? WholeCharacters(g.text) : g.text.size();
  if (whole == 0) {
    return;
  }
  // Taken out first: after a failed write nothing is tried again.
  std::string text = g.text.substr(0, whole);
  g.text.erase(0, whole);
  if (const DWORD error = WriteTo(g.out, g.out_console, text)) {
    if (ErrnoOf(error) == EPIPE) {
      g.out_closed = true;  // nobody reads on: no error, as for any tool in a pipe
      g.text.clear();
      return;
    }
    throw FatalIoError("standard output", ErrnoOf(error));
  }
}

// The screen buffer of standard output, after what was written so far reached it.
bool BufferInfo(CONSOLE_SCREEN_BUFFER_INFO& info) {
  Detect();
  if (!g.out_console) {
    return false;
  }
  FlushOut();
  return ::GetConsoleScreenBufferInfo(g.out, &info) != 0;
}

// --- Keys ----------------------------------------------------------------------------------

bool IsModifierOnly(WORD vk) {
  return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL ||
         vk == VK_NUMLOCK || vk == VK_SCROLL || vk == VK_LWIN || vk == VK_RWIN;
}

// A key press of a key that gives something; modifiers alone and releases give nothing.
bool IsKeyPress(const INPUT_RECORD& record) {
  return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
         !IsModifierOnly(record.Event.KeyEvent.wVirtualKeyCode);
}

// The PC keyboard code of a key without a character: function keys shift their code with
// Shift, Ctrl and Alt; the cursor block and the others give their scan code.
int ExtendedCode(const KEY_EVENT_RECORD& key) {
  const DWORD state = key.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const bool shift = (state & SHIFT_PRESSED) != 0;
  const WORD vk = key.wVirtualKeyCode;
  if (vk >= VK_F1 && vk <= VK_F10) {
    const int base = 59 + (vk - VK_F1);
    return base + (shift ? 25 : ctrl ? 35 : alt ? 45 : 0);
  }
  if (vk == VK_F11 || vk == VK_F12) {
    const int base = 133 + (vk - VK_F11);
    return base + (shift ? 2 : ctrl ? 4 : alt ? 6 : 0);
  }
  return key.wVirtualScanCode;
}

// Turns one key press into keys: its character, or 0 and the extended code. Alt with a
// character key gives 0 and the key's scan code, as the classic console does.
void Decode(const KEY_EVENT_RECORD& key) {
  const DWORD state = key.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  const wchar_t ch = key.uChar.UnicodeChar;
  Key decoded{};
  if (ch != 0 && !(alt && !ctrl)) {
    // Kelvap acts only on ASCII keys; any other character still counts as a key.
    decoded = {ch < 0x80 ? static_cast<int>(ch) : '?', 0};
  } else {
    const int code = alt && ch != 0 ? key.wVirtualScanCode : ExtendedCode(key);
    if (code == 0) {
      return;
    }
    decoded = {0, code};
  }
  // A held key arrives as one event with a count: each repetition is a key.
  for (WORD i = 0; i < std::max<WORD>(key.wRepeatCount, 1); ++i) {
    g.keys.push_back(decoded);
  }
}

// Reads the console input events waiting now, keeping the key presses.
void ReadWaitingEvents() {
  for (;;) {
    DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(g.in, &count) || count == 0) {
      return;
    }
    INPUT_RECORD records[32];
    DWORD read = 0;
    if (!::ReadConsoleInputW(g.in, records, std::min<DWORD>(count, 32), &read) || read == 0) {
      return;
    }
    for (DWORD i = 0; i < read; ++i) {
      if (IsKeyPress(records[i])) {
        Decode(records[i].Event.KeyEvent);
      }
    }
  }
}

// --- Break handler -------------------------------------------------------------------------

BOOL WINAPI OnControlEvent(DWORD event) {
  g_stop = true;
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // Windows ends the process when this returns: the image in hand gets the time to finish,
    // and the run ends with its summary before that.
    ::Sleep(kCloseGraceMs);
  }
  return TRUE;
}

void ApplyInputMode() {
  if (!g.in_console) {
    return;
  }
  DWORD mode = g.in_mode;
  if (g.processed) {
    mode |= ENABLE_PROCESSED_INPUT;
  } else {
    mode &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
  }
  ::SetConsoleMode(g.in, mode);
}

}  // namespace

// --- Interface -----------------------------------------------------------------------------

void Initialise() {
  if (g.initialised) {
    return;
  }
  g.initialised = true;
  Detect();
  std::atexit(Restore);
}

void Restore() {
  try {
    FlushOut();
  } catch (const FatalIoError&) {
    // The run is ending; the failure has been or cannot be reported.
  }
  if (g.in_console) {
    ::SetConsoleMode(g.in, g.in_mode);
  }
}

void Write(std::string_view text) {
  Detect();
  g.text.append(text);
  if (FlushAfterWrite(text, g.text.size(), g.out_console)) {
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
  WriteTo(g.err, IsConsole(g.err), ErrorLine(message));  // a failure has nowhere left to go
}

std::string_view LineEnd() { return "\r\n"; }

bool OutputIsTerminal() {
  Detect();
  return g.out_console;
}

bool InputIsTerminal() {
  Detect();
  return g.in_console;
}

bool Interactive() {
  Detect();
  return g.in_console && g.out_console;
}

void ConsoleTitle(std::string_view title) {
  Detect();
  if (g.out_console) {
    ::SetConsoleTitleW(Widen(PrintableText(title)).c_str());
  }
}

int CursorRow() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!BufferInfo(info)) {
    return 1;
  }
  return info.dwCursorPosition.Y + 1;
}

void CursorTo(int column, int row) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!BufferInfo(info)) {
    return;
  }
  column = std::clamp(column, 1, static_cast<int>(info.dwSize.X));
  row = std::clamp(row, 1, static_cast<int>(info.dwSize.Y));
  ::SetConsoleCursorPosition(g.out,
                             COORD{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)});
}

void ClearLineEnd() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!BufferInfo(info)) {
    return;
  }
  // A wide console is blanked only to column 80, as in a classic console.
  const int last = std::min(kClearColumns, static_cast<int>(info.dwSize.X));
  const int count = last - info.dwCursorPosition.X;
  if (count <= 0) {
    return;
  }
  DWORD done = 0;
  ::FillConsoleOutputCharacterW(g.out, L' ', static_cast<DWORD>(count), info.dwCursorPosition,
                                &done);
  ::FillConsoleOutputAttribute(g.out, info.wAttributes, static_cast<DWORD>(count),
                               info.dwCursorPosition, &done);
}

bool KeyWaiting() {
  Detect();
  if (g.pending != 0 || !g.keys.empty()) {
    return true;
  }
  if (!g.in_console) {
    return false;
  }
  ReadWaitingEvents();
  return !g.keys.empty();
}

int GetKey() {
  FlushOut();
  if (g.pending != 0) {
    // As in the classic console, keys typed after an extended key are dropped.
    const int code = g.pending;
    g.pending = 0;
    g.keys.clear();
    if (g.in_console) {
      ::FlushConsoleInputBuffer(g.in);
    }
    return code;
  }
  if (g.keys.empty() && !g.in_console) {
    return kEnter;
  }
  while (g.keys.empty()) {
    if (g_stop) {
      return kEsc;  // a stop request ends the wait
    }
    const DWORD wait = ::WaitForSingleObject(g.in, kStopWaitMs);
    if (wait == WAIT_FAILED) {
      return kEsc;  // the console is gone
    }
    ReadWaitingEvents();
  }
  const Key key = g.keys.front();
  g.keys.pop_front();
  g.pending = key.ext;
  return key.ch;
}

void SetProcessedInput(bool on) {
  Initialise();
  g.processed = on;
  ApplyInputMode();
}

bool ProcessedInput() { return g.processed; }

void InstallBreakHandler(bool on) {
  Initialise();
  ::SetConsoleCtrlHandler(OnControlEvent, on ? TRUE : FALSE);
}

void RequestStop() { g_stop = true; }

bool StopRequested() { return g_stop; }

}  // namespace kelvap::console
