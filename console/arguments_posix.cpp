// POSIX hands main() the arguments' bytes as they were given.

#include "console/arguments.hpp"

namespace kelvap::console {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace kelvap::console
