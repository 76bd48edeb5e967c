#include "run/progress_row.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace kelvap {

namespace {

// A run shorter than this shows no row at all.
constexpr double kShowAfterSeconds = 1.0;
// The text is made anew at most this often; between, a row cleared by a line is drawn again
// with the text it had.
constexpr double kTextEverySeconds = 0.25;
// Narrower than the narrowest terminal, so the row never wraps.
constexpr std::size_t kMaxRowWidth = 79;

std::string ClockText(long long seconds) {
  char text[32];
  if (seconds >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  }
  return text;
}

}  // namespace

std::string ProgressText(int done, int total, std::uint64_t bytes, double seconds) {
  std::string text = std::to_string(done) + " images";
  if (total >= 0) {
    // Images moved into a later entry are met again: the count may pass the total.
    total = std::max(total, done);
    text = std::to_string(done) + " of " + std::to_string(total) + " images";
  }
  if (bytes > 0 && seconds > 0) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "  %.1f MB/s", static_cast<double>(bytes) / 1e6 / seconds);
    text += rate;
  }
  if (done > 0 && total > done && seconds > 0) {
    const double left = seconds * (total - done) / done;
    text += "  " + ClockText(std::llround(std::ceil(left))) + " left";
  }
  return text.substr(0, kMaxRowWidth);
}

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ProgressRow::ProgressRow(Screen& terminal, Clock now)
    : terminal_(terminal), now_(std::move(now)) {}

void ProgressRow::Hide() {
  if (shown_) {
    terminal_.Write("\r");
    terminal_.ClearLineEnd();
    shown_ = false;
  }
}

void ProgressRow::PassBegun(int files) {
  total_ = files;
  start_ = now_();
}

void ProgressRow::ImageEnded(const ImageFacts& facts) {
  ++done_;
  bytes_ += facts.bytes_checksummed;
  if (ended_) {
    return;
  }
  const double now = now_();
  const double seconds = now - start_;
  if (seconds < kShowAfterSeconds) {
    return;
  }
  const bool new_text = last_text_ < 0 || now - last_text_ >= kTextEverySeconds;
  if (new_text) {
    text_ = ProgressText(done_, total_, bytes_, seconds);
    last_text_ = now;
  } else if (shown_) {
    return;
  }
  terminal_.Write("\r" + text_);
  terminal_.ClearLineEnd();
  terminal_.Flush();
  shown_ = true;
}

void ProgressRow::Summary(const Counters&, long long) {
  Hide();
  ended_ = true;
}

}  // namespace kelvap
