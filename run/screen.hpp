#pragma once
// The run's one road to the terminal. RunOutput, the start-up screens and the driver write
// through a Screen: the terminal itself (run/terminal_screen.hpp) or, in tests, a
// RecordingScreen that keeps what was written and answers the keys a test scripts.

#include <string>
#include <string_view>
#include <vector>

namespace kelvap {

class Screen {
 public:
  virtual ~Screen() = default;

  // Standard output; a failed write throws FatalIoError, a reader that went away drops it.
  virtual void Write(std::string_view text) = 0;
  virtual void Flush() = 0;
  // "kelvap: " and `message` as one line on standard error, after what standard output holds.
  virtual void Error(std::string_view message) = 0;
  // Line end of the screen ("\n" on POSIX).
  [[nodiscard]] virtual std::string_view LineEnd() const = 0;
  void Line(std::string_view text) {
    Write(text);
    Write(LineEnd());
  }

  // Standard input and output are both terminals: only then are the cursor, the title and the
  // keys used. Without one, the cursor calls do nothing and CursorRow gives a fixed row.
  [[nodiscard]] virtual bool Interactive() = 0;
  virtual void Title(std::string_view title) = 0;
  [[nodiscard]] virtual int CursorRow() = 0;  // 1-based
  virtual void CursorTo(int column, int row) = 0;
  virtual void ClearLineEnd() = 0;
  // Waits for a key (13 at once without a terminal); true when it asked to stop (Ctrl+C, or a
  // stop signal while waiting).
  [[nodiscard]] virtual bool KeyStops() = 0;

  // Asked before each image: Esc or Ctrl+C typed, a stop signal, or nobody reading standard
  // output any more. The image in hand is then the last.
  [[nodiscard]] virtual bool StopAsked() = 0;
  // The reader of standard output went away (a pager quit early).
  [[nodiscard]] virtual bool ReaderLeft() = 0;
};

// A screen for tests: keeps standard output and standard error apart, as the run wrote them,
// with "\n" line ends and no terminal.
class RecordingScreen final : public Screen {
 public:
  void Write(std::string_view text) override { out_.append(text); }
  void Flush() override {}
  void Error(std::string_view message) override { errors_.emplace_back(message); }
  std::string_view LineEnd() const override { return "\n"; }
  bool Interactive() override { return false; }
  void Title(std::string_view title) override { titles_.emplace_back(title); }
  int CursorRow() override { return 1; }
  void CursorTo(int, int) override {}
  void ClearLineEnd() override {}
  bool KeyStops() override { return false; }
  // True from the `n`-th question on (counted from 1), as after an Esc typed just before it:
  // the image then taken up is the last.
  bool StopAsked() override { return ++asked_ >= stop_at_; }
  bool ReaderLeft() override { return false; }

  void StopAtQuestion(int n) { stop_at_ = n; }
  [[nodiscard]] const std::string& Out() const { return out_; }
  // Standard output as lines, without their line ends.
  [[nodiscard]] std::vector<std::string> OutLines() const;
  [[nodiscard]] const std::vector<std::string>& Errors() const { return errors_; }
  [[nodiscard]] const std::vector<std::string>& Titles() const { return titles_; }

 private:
  std::string out_;
  std::vector<std::string> errors_;
  std::vector<std::string> titles_;
  int asked_ = 0;
  int stop_at_ = 1 << 30;
};

}  // namespace kelvap
