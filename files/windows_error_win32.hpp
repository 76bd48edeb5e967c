#pragma once
// Windows error codes as the error numbers the rest of the program compares against (EEXIST,
// EXDEV, ENOENT, EACCES, ENOSPC, ...). A code without such a number is carried as
// kWindowsErrorBase + the code, so that its own text can still be shown.

namespace kelvap {

constexpr int kWindowsErrorBase = 0x10000;

// The error number for a Windows error code (GetLastError()).
int ErrorNumberOf(unsigned long windows_error);
// The error number for the calling thread's last Windows error.
int LastErrorNumber();

}  // namespace kelvap
