#pragma once
// What a file operation that may decline came to: done, nothing to do, the program's own
// refusal, or a system error with its code. The four stay apart, so a refusal is never taken
// for a system error code, nor one for a refusal.

#include <iosfwd>

namespace kelvap {

class [[nodiscard]] FileResult {
 public:
  enum class Kind { kOk, kNothingToDo, kRefused, kSystemError };

  constexpr FileResult() = default;  // done
  static constexpr FileResult Ok() { return {}; }
  static constexpr FileResult NothingToDo() { return FileResult(Kind::kNothingToDo, 0); }
  static constexpr FileResult Refused() { return FileResult(Kind::kRefused, 0); }
  // A system call's result: 0 done, anything else its error code.
  static constexpr FileResult FromCode(int code) {
    return code == 0 ? Ok() : FileResult(Kind::kSystemError, code);
  }

  [[nodiscard]] constexpr bool ok() const { return kind_ == Kind::kOk; }
  [[nodiscard]] constexpr Kind kind() const { return kind_; }
  // The system's error code of a kSystemError; 0 for the other kinds.
  [[nodiscard]] constexpr int code() const { return code_; }
  constexpr bool operator==(const FileResult&) const = default;

 private:
  constexpr FileResult(Kind kind, int code) : kind_(kind), code_(code) {}
  Kind kind_ = Kind::kOk;
  int code_ = 0;
};

// "ok", "nothing to do", "refused" or "system error N", for test messages.
std::ostream& operator<<(std::ostream& out, const FileResult& result);

}  // namespace kelvap
