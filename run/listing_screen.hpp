#pragma once
// The screen as the text printer sees it: the terminal, with the progress row cleared before
// anything is written there, or, when the JSON report has standard output, the terminal without
// the listing (messages on standard error, the title and the stop keys stay).

#include <string>
#include <string_view>

#include "run/progress_row.hpp"
#include "run/screen.hpp"

namespace kelvap {

class ListingScreen final : public Screen {
 public:
  explicit ListingScreen(Screen& terminal) : terminal_(terminal) {}

  void KeepRow(ProgressRow* row) { row_ = row; }
  // Standard output belongs to another report: the listing is not written there.
  void DropText() { drop_text_ = true; }

  void Write(std::string_view text) override {
    if (!drop_text_) {
      HideRow();
      terminal_.Write(text);
    }
  }
  void Flush() override { terminal_.Flush(); }
  void Error(std::string_view message) override {
    HideRow();
    terminal_.Error(message);
  }
  std::string_view LineEnd() const override { return terminal_.LineEnd(); }
  bool Interactive() override { return !drop_text_ && terminal_.Interactive(); }
  void Title(std::string_view title) override { terminal_.Title(title); }
  int CursorRow() override { return drop_text_ ? 1 : terminal_.CursorRow(); }
  void CursorTo(int column, int row) override {
    if (!drop_text_) {
      HideRow();
      terminal_.CursorTo(column, row);
    }
  }
  void ClearLineEnd() override {
    if (!drop_text_) {
      terminal_.ClearLineEnd();
    }
  }
  bool KeyStops() override { return terminal_.KeyStops(); }
  bool StopAsked() override { return terminal_.StopAsked(); }
  bool ReaderLeft() override { return terminal_.ReaderLeft(); }

 private:
  void HideRow() {
    if (row_ != nullptr) {
      row_->Hide();
    }
  }
  Screen& terminal_;
  ProgressRow* row_ = nullptr;
  bool drop_text_ = false;
};

}  // namespace kelvap
