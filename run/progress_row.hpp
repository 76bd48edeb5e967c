#pragma once
// The row at the bottom of a terminal that tells how far a long run is: files done of the
// total, MB/s while checksumming, and the time left. It shows once the pass has run for a
// second, its text changes at most four times a second, and it is cleared before anything else
// reaches the terminal and for good at the summary. The run shows it only on a terminal.

#include <cstdint>
#include <functional>
#include <string>

#include "run/report_sink.hpp"
#include "run/screen.hpp"

namespace kelvap {

class ProgressRow final : public ReportSink {
 public:
  // Seconds from any fixed start; a test hands in its own clock.
  using Clock = std::function<double()>;
  ProgressRow(Screen& terminal, Clock now);

  // Clears the row where it is shown, leaving the cursor at the start of its line.
  void Hide();

  void PassBegun(int files) override;
  void ImageEnded(const ImageFacts& facts) override;
  void Summary(const Counters& counters, long long elapsed_seconds) override;

 private:
  Screen& terminal_;
  Clock now_;
  double start_ = 0;
  double last_text_ = -1;  // when the text was last made
  int total_ = -1;
  int done_ = 0;
  std::uint64_t bytes_ = 0;
  std::string text_;
  bool shown_ = false;
  bool ended_ = false;
};

// The row's text: `done` of `total` files (total -1: not known) after `seconds`, `bytes` of
// them checksummed: "1234 of 7000 images  12.3 MB/s  2:35 left".
[[nodiscard]] std::string ProgressText(int done, int total, std::uint64_t bytes, double seconds);

// The steady clock of the process, in seconds.
[[nodiscard]] double SteadySeconds();

}  // namespace kelvap
