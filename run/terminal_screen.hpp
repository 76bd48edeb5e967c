#pragma once
// The Screen of a real run: the terminal layer (console/terminal.hpp). The only code in run/
// that reaches it.

#include "run/screen.hpp"

namespace kelvap {

class TerminalScreen final : public Screen {
 public:
  // Sets the terminal up (call first); Restore puts its settings back, safe more than once.
  TerminalScreen();
  void Restore();
  // For the pass: signals and Ctrl+C ask for an orderly stop instead of ending the program.
  void TakeStopKeys();

  void Write(std::string_view text) override;
  void Flush() override;
  void Error(std::string_view message) override;
  std::string_view LineEnd() const override;
  bool Interactive() override;
  void Title(std::string_view title) override;
  int CursorRow() override;
  void CursorTo(int column, int row) override;
  void ClearLineEnd() override;
  bool KeyStops() override;
  bool StopAsked() override;
  bool ReaderLeft() override;
};

}  // namespace kelvap
