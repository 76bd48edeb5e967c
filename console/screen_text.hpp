#pragma once
// What every terminal layer does alike with the text it is handed.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvap::console {

// True when the text held for standard output, `held` bytes after `text` was added, should be
// written now: a terminal shows each line as it is written, a file gets large blocks.
bool FlushAfterWrite(std::string_view text, std::size_t held, bool terminal);

// The line for standard error: "kelvap: ", the message and the screen's line end.
std::string ErrorLine(std::string_view message);

}  // namespace kelvap::console
