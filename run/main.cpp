#include <string>
#include <vector>

#include "run/driver.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return kelvap::RunKelvap(args);
}
