/*
 * Upper-cases a name one character at a time. ASCII letters are shifted by arithmetic, and other
 * characters are decoded with utf8proc, mapped by utf8proc_toupper and re-encoded, so the output
 * may differ in byte length from the input.
 */
#include "naming/case_fold.hpp"

#include <utf8proc.h>

namespace kelvap {

std::string UpperCaseOfName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t at = 0;
  while (at < name.size()) {
    const unsigned char byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x80) {
      out += static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - 'a' + 'A' : byte);
      ++at;
      continue;
    }
    utf8proc_int32_t code = 0;
    const utf8proc_ssize_t length =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(name.data() + at),
                         static_cast<utf8proc_ssize_t>(name.size() - at), &code);
    // A byte utf8proc cannot decode is copied alone, and decoding resumes at the very next byte.
    if (length <= 0) {
      out += name[at];
      ++at;
      continue;
    }
    utf8proc_uint8_t encoded[4];
    const utf8proc_ssize_t written = utf8proc_encode_char(utf8proc_toupper(code), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
    at += static_cast<std::size_t>(length);
  }
  return out;
}

}  // namespace kelvap
