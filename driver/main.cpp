// The orlamek command: binds the console streams, runs the driver and ends
// the process with the exit code the run handed back.
#include <iostream>
#include <string>
#include <vector>

#include "driver/driver.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int code = orlamek::DriverMain(args, std::cout, std::cin);
  std::cout.flush();
  return code;
}
