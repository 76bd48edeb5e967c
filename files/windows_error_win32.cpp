// Error numbers and their texts on Windows: the system's own message (FormatMessageW), never the C
// runtime's, which calls a full disk "Invalid argument".

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include "files/windows_error_win32.hpp"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "files/fatal_io_error.hpp"
#include "files/wide_text_win32.hpp"

namespace kelvap {

namespace {

struct Pair {
  DWORD windows;
  int number;
};

// The first pair of each number gives the Windows text shown for it.
constexpr Pair kPairs[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_NOT_SUPPORTED, ENOTSUP},
    {ERROR_INVALID_FUNCTION, ENOTSUP},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_IO_DEVICE, EIO},
    {ERROR_CRC, EIO},
};

// The system's message for a Windows error, without the period and line end it comes with.
std::string MessageOf(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer),
      0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) {
    text = Narrow(std::wstring_view(buffer, length));
  }
  ::LocalFree(buffer);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
    text.pop_back();
  }
  return text.empty() ? "Windows error " + std::to_string(code) : text;
}

}  // namespace

int ErrorNumberOf(unsigned long windows_error) {
  if (windows_error == 0) {
    return 0;
  }
  for (const Pair& pair : kPairs) {
    if (pair.windows == windows_error) {
      return pair.number;
    }
  }
  return kWindowsErrorBase + static_cast<int>(windows_error);
}

int LastErrorNumber() { return ErrorNumberOf(::GetLastError()); }

std::string SystemErrorText(int code) {
  if (code >= kWindowsErrorBase) {
    return MessageOf(static_cast<DWORD>(code - kWindowsErrorBase));
  }
  for (const Pair& pair : kPairs) {
    if (pair.number == code) {
      return MessageOf(pair.windows);
    }
  }
  return std::strerror(code);
}

}  // namespace kelvap
