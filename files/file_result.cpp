/*
 * Prints a FileResult for test messages, with one text for each kind.
 */
#include "files/file_result.hpp"

#include <ostream>

namespace kelvap {

std::ostream& operator<<(std::ostream& out, const FileResult& result) {
  switch (result.kind()) {
    case FileResult::Kind::kOk:
      return out << "ok";
    case FileResult::Kind::kNothingToDo:
      return out << "nothing to do";
    case FileResult::Kind::kRefused:
      // The colon is written only when a reason was given, so an empty why() prints just
      // "refused".
      return out << "refused" << (*result.why() != '\0' ? ": " : "") << result.why();
    case FileResult::Kind::kSystemError:
      break;
  }
  return out << "system error " << result.code();
}

}  // namespace kelvap
