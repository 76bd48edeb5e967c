#include "run/driver.hpp"

namespace kelvap {

int RunKelvap(const std::vector<std::string>&) { return 0; }

}  // namespace kelvap
