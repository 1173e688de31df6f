// The orlamek command: binds the console streams, runs the driver and ends
// the process with the exit code the run handed back; memory exhausted
// before the driver runs ends as run-time stop 203 too.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "host/program.h"

int main(int argc, char** argv) {
  int code = 0;
  try {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    code = orlamek::DriverMain(args, std::cout, std::cin);
  } catch (const std::bad_alloc&) {
    code = orlamek::StopOutOfMemory(std::cout);  // no memory even for the arguments
  }
  std::cout.flush();
  return code;
}
