#pragma once
// The program's command-line arguments as UTF-8, whatever the platform hands main().

#include <string>
#include <vector>

namespace kelvap::console {

// The arguments after the program's name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace kelvap::console
