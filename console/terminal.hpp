#pragma once
// The terminal seam: the only code that knows whether it talks to a terminal. All screen output
// goes through Write so that cursor moves and text stay in order. When standard output is not
// a terminal, no escape sequence is written and CursorRow returns a fixed row.

#include <string_view>

namespace kelvap::console {

// Sets up the terminal once (call first). Restores it at exit and on fatal signals.
void Initialise();
// Restores the terminal's settings; safe to call more than once.
void Restore();

// Writes to standard output; a failed write throws FatalIoError naming "standard output",
// except when the reader has gone (a pipe closed at its other end, as by a pager quit early):
// then this and every later write is dropped, and OutputClosed tells.
void Write(std::string_view text);
void Flush();
// The reader of standard output has gone: nobody sees what the run writes there any more.
bool OutputClosed();
// Writes "kelvap: " and `message` as one line to standard error, after what standard output
// holds so far. A failure to write it is ignored: there is nowhere left to report it.
void WriteError(std::string_view message);
// Line end of the screen ("\n" on POSIX).
std::string_view LineEnd();

bool OutputIsTerminal();
bool InputIsTerminal();
// Standard input and output are both terminals and TERM is not "dumb": only then are the
// terminal's modes, the cursor and the title touched, and keys read.
bool Interactive();

void ConsoleTitle(std::string_view title);
int CursorRow();                     // 1-based
void CursorTo(int column, int row);  // 0 or less stands for 1
void ClearLineEnd();                 // blanks to column 80 (or the last column), the cursor stays

// Non-blocking: a key is waiting. Always false when standard input is not a terminal.
bool KeyWaiting();
// Waits for the next key and returns its character (Esc 27; an extended key returns 0 and its
// code on the next call). Returns 13 at once when standard input is not a terminal.
int GetKey();

// Off: the terminal's signal characters are switched off, so Ctrl+C arrives as the key 3.
void SetProcessedInput(bool on);
bool ProcessedInput();
// SIGINT, SIGTERM and SIGHUP ask for an orderly stop instead of ending the program.
void InstallBreakHandler(bool on);
// Asks for an orderly stop, as Esc or Ctrl+C typed as a key do: the image in hand is the last.
// A second stop request (Ctrl+C, SIGINT, SIGTERM, SIGHUP) within 3 seconds of the last one ends
// the program at once with exit code 130, the terminal restored.
void RequestStop();
// A stop was asked for, by a key or a signal.
bool StopRequested();

}  // namespace kelvap::console
