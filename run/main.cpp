/*
 * Program entry: hands the arguments to RunKelvap and returns its status.
 */
#include "run/driver.hpp"

int main(int argc, char** argv) { return kelvap::RunKelvap(argc, argv); }
