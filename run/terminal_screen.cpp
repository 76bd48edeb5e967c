/*
 * Puts the Screen interface onto the console layer, one forwarding call per method. The
 * constructor sets the terminal up, and Restore puts its settings back. TakeStopKeys installs the
 * break handler and turns processed input off, so Ctrl+C arrives as a key. StopAsked reads a key
 * only when one is waiting, and treats a closed output like a stop request.
 */
#include "run/terminal_screen.hpp"

#include "console/terminal.hpp"

namespace kelvap {

namespace {

// ASCII codes for Esc and Ctrl+C, which reach the program as keys once processed input is off.
constexpr int kEsc = 27;
constexpr int kCtrlC = 3;

}  // namespace

TerminalScreen::TerminalScreen() { console::Initialise(); }

void TerminalScreen::Restore() { console::Restore(); }

void TerminalScreen::TakeStopKeys() {
  console::InstallBreakHandler(true);
  console::SetProcessedInput(false);
}

void TerminalScreen::Write(std::string_view text) { console::Write(text); }
void TerminalScreen::Flush() { console::Flush(); }
void TerminalScreen::Error(std::string_view message) { console::WriteError(message); }
std::string_view TerminalScreen::LineEnd() const { return console::LineEnd(); }
bool TerminalScreen::Interactive() { return console::Interactive(); }
void TerminalScreen::Title(std::string_view title) { console::ConsoleTitle(title); }
int TerminalScreen::CursorRow() { return console::CursorRow(); }
void TerminalScreen::CursorTo(int column, int row) { console::CursorTo(column, row); }
void TerminalScreen::ClearLineEnd() { console::ClearLineEnd(); }

// Reads one key: only Ctrl+C stops, unless a stop has already been requested.
bool TerminalScreen::KeyStops() { return console::GetKey() == kCtrlC || console::StopRequested(); }

// Other keys than Esc and Ctrl+C are dropped.
bool TerminalScreen::StopAsked() {
  if (console::KeyWaiting()) {
    const int key = console::GetKey();
    if (key == kEsc || key == kCtrlC) {
      console::RequestStop();
    }
  }
  // A reader that has left is treated as a stop, so the pass ends instead of writing to nothing.
  return console::StopRequested() || console::OutputClosed();
}

bool TerminalScreen::ReaderLeft() { return console::OutputClosed(); }

}  // namespace kelvap
