/*
 * Splits what a RecordingScreen kept of standard output into lines at each "\n", without line
 * ends; a last piece lacking "\n" still becomes a line.
 */
#include "run/screen.hpp"

namespace kelvap {

std::vector<std::string> RecordingScreen::OutLines() const {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = out_.find('\n'); end != std::string::npos;
       start = end + 1, end = out_.find('\n', start)) {
    lines.push_back(out_.substr(start, end - start));
  }
  if (start < out_.size()) {
    lines.push_back(out_.substr(start));
  }
  return lines;
}

}  // namespace kelvap
