#pragma once
// Text conversions by a library that follows the character type of the C locale (such as the
// names libarchive decodes) give UTF-8 while one of these lives on the thread. Kelvap never sets
// a locale: in the "C" one a name outside ASCII cannot be converted at all.

namespace kelvap {

class Utf8TextLocale {
 public:
  Utf8TextLocale();
  ~Utf8TextLocale();
  Utf8TextLocale(const Utf8TextLocale&) = delete;
  Utf8TextLocale& operator=(const Utf8TextLocale&) = delete;

 private:
  void* previous_ = nullptr;  // the thread's locale before, to put back
  void* own_ = nullptr;       // the locale made for this one, freed at its end
};

}  // namespace kelvap
