#include "files/utf8_text_locale.hpp"

#include <clocale>
#include <locale.h>

namespace kelvap {

Utf8TextLocale::Utf8TextLocale() {
  locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (made == static_cast<locale_t>(nullptr)) {
    return;  // no UTF-8 locale on this system: names outside ASCII stay as the library gives them
  }
  own_ = made;
  previous_ = uselocale(made);
}

Utf8TextLocale::~Utf8TextLocale() {
  if (own_ != nullptr) {
    uselocale(static_cast<locale_t>(previous_));
    freelocale(static_cast<locale_t>(own_));
  }
}

}  // namespace kelvap
