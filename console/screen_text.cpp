/*
 * Decides when held standard output gets written, and builds the prefixed line for standard error,
 * for the terminal layer.
 */
#include "console/screen_text.hpp"

#include "console/terminal.hpp"

namespace kelvap::console {

namespace {
constexpr std::size_t kFileBufferSize = 64 * 1024;
}  // namespace

bool FlushAfterWrite(std::string_view text, std::size_t held, bool terminal) {
  // On a terminal, any newline in the added text flushes. Otherwise output waits until 65536 bytes
  // are held: 65535 held waits, 65536 flushes.
  return terminal ? text.find('\n') != std::string_view::npos : held >= kFileBufferSize;
}

std::string ErrorLine(std::string_view message) {
  std::string line = "kelvap: ";
  line.append(message);
  line.append(LineEnd());
  return line;
}

}  // namespace kelvap::console
