// Running the program under test on Windows: a process with redirected handles.

#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <stdexcept>

#include "tests/test_support.hpp"

namespace kelvap::test {
namespace {

// One argument quoted so that the C runtime's command-line parser gives it back unchanged.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return arg;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote is escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

// A file handle the child inherits.
HANDLE Inheritable(const fs::path& path, DWORD access, DWORD creation) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE handle =
      ::CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                    creation, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw std::runtime_error("cannot open " + path.string());
  }
  return handle;
}

// Sets or removes an environment variable for the child, and puts the old value back after.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t buffer[32768];
    const DWORD size = ::GetEnvironmentVariableW(name, buffer, 32768);
    had_ = size > 0 && size < 32768;
    if (had_) {
      old_.assign(buffer, size);
    }
    ::SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
  }
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const wchar_t* name_;
  bool had_ = false;
  std::wstring old_;
};

// Every CR LF as LF, every "\\" as "/".
std::string AsWrittenInTests(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      out += text[i] == '\\' ? '/' : text[i];
    }
  }
  return out;
}

}  // namespace

RunResult RunKelvap(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& home,
                    const std::vector<std::string>& wrapper, const fs::path& binary) {
  if (!wrapper.empty()) {
    throw std::runtime_error("a wrapper command runs only on POSIX");
  }
  TempDir capture;
  const fs::path out_path = capture.path() / "out";
  const fs::path err_path = capture.path() / "err";
  std::wstring command =
      Quoted(binary.empty() ? fs::path(KelvapBinary()).wstring() : binary.wstring());
  for (const std::string& arg : args) {
    command += L" " + Quoted(fs::u8path(arg).wstring());
  }
  RunResult r;
  {
    const ScopedVariable variable(L"KELVAP_HOME", home.wstring());
    const HANDLE in = Inheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = Inheritable(out_path, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = Inheritable(err_path, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const std::wstring dir = cwd.wstring();
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                                          nullptr, dir.c_str(), &startup, &process);
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (!started) {
      throw std::runtime_error("cannot start " + KelvapBinary());
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    r.exit_code = static_cast<int>(code);
  }
  // The screen gets CR LF line ends and "\\" in paths on Windows; expectations are written
  // once, with "\n" and "/".
  r.out = AsWrittenInTests(ReadFile(out_path));
  r.err = AsWrittenInTests(ReadFile(err_path));
  return r;
}

bool RunningAsRoot() { return false; }
bool GiveToUser(const fs::path&, int) { return false; }
bool MakeFifo(const fs::path&) { return false; }
int KilledExitCode() { return -1; }

bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace kelvap::test
