// Windows hands main() the arguments in the ANSI code page, which mangles or loses a name
// outside it ("Café (E).nes", a Japanese name): they are taken from the UTF-16 command line.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// shellapi.h needs the declarations of windows.h first.
#include <shellapi.h>

#include "console/arguments.hpp"
#include "files/wide_text_win32.hpp"

namespace kelvap::console {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    args.push_back(Narrow(wide[i]));
  }
  ::LocalFree(wide);
  return args;
}

}  // namespace kelvap::console
