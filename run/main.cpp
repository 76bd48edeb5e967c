#include <string>
#include <vector>

#include "console/arguments.hpp"
#include "run/driver.hpp"

int main(int argc, char** argv) {
  return kelvap::RunKelvap(kelvap::console::ProgramArguments(argc, argv));
}
