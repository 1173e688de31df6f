// The orlamek command: binds the console streams to the process's own
// descriptors, catches the stop signals, runs the driver and ends the
// process with the exit code the run handed back, or by the stop signal
// that ended the run once everything written is written out; memory
// exhausted before the driver runs ends as run-time stop 203 too.
#include <unistd.h>

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "driver/console_streams.h"
#include "driver/driver.h"
#include "driver/stop_signals.h"
#include "orlamek/orlamek.h"

int main(int argc, char** argv) {
  int code = 0;
  const std::atomic<int>* const stopSignal = orlamek::CatchStopSignals();
  orlamek::ConsoleOutput output(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1, stopSignal);
  orlamek::ConsoleInput input(STDIN_FILENO, stopSignal);
  std::ostream out(&output);
  std::istream in(&input);
  try {
    const std::vector<std::string> args(argv + 1, argv + argc);
    code = orlamek::DriverMain(args, out, in, &std::cerr, stopSignal);
  } catch (const std::bad_alloc&) {
    code = orlamek::WriteOutOfMemoryStop(out);  // no memory even for the arguments
  }
  out.flush();
  orlamek::EndByCaughtSignal();
  return code;
}
