#include "files/utf8_text_locale.hpp"

namespace kelvap {

// Windows libraries hand out names as UTF-16 or UTF-8 on request; nothing to set.
Utf8TextLocale::Utf8TextLocale() = default;
Utf8TextLocale::~Utf8TextLocale() = default;

}  // namespace kelvap
