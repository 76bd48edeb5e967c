#pragma once
// What a file operation that may decline came to: done, nothing to do, the program's own
// refusal (with its reason, where the operation gives one), or a system error with its code.
// The four stay apart, so a refusal is never taken for a system error code, nor one for a
// refusal.

#include <iosfwd>
#include <string_view>

namespace kelvap {

class [[nodiscard]] FileResult {
 public:
  enum class Kind { kOk, kNothingToDo, kRefused, kSystemError };

  constexpr FileResult() = default;  // done
  static constexpr FileResult Ok() { return {}; }
  static constexpr FileResult NothingToDo() { return FileResult(Kind::kNothingToDo, 0); }
  // `why`: a text that lives as long as the program, or none.
  static constexpr FileResult Refused(const char* why = "") {
    return FileResult(Kind::kRefused, 0, why);
  }
  // A system call's result: 0 done, anything else its error code.
  static constexpr FileResult FromCode(int code) {
    return code == 0 ? Ok() : FileResult(Kind::kSystemError, code);
  }

  [[nodiscard]] constexpr bool ok() const { return kind_ == Kind::kOk; }
  [[nodiscard]] constexpr Kind kind() const { return kind_; }
  // The system's error code of a kSystemError; 0 for the other kinds.
  [[nodiscard]] constexpr int code() const { return code_; }
  // Why a kRefused was refused, as the user reads it; empty where the operation tells no reason.
  [[nodiscard]] constexpr const char* why() const { return why_; }
  constexpr bool operator==(const FileResult& other) const {
    return kind_ == other.kind_ && code_ == other.code_ &&
           std::string_view(why_) == std::string_view(other.why_);
  }

 private:
  constexpr FileResult(Kind kind, int code, const char* why = "")
      : kind_(kind), code_(code), why_(why) {}
  Kind kind_ = Kind::kOk;
  int code_ = 0;
  const char* why_ = "";
};

// "ok", "nothing to do", "refused" (with its reason) or "system error N", for test messages.
std::ostream& operator<<(std::ostream& out, const FileResult& result);

}  // namespace kelvap
