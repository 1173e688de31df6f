// The library's machinery for a whole run, below the public Engine: the
// run's own thread with a stack sized for deep scripts, the installation
// of compiled execution, and RunProgram, the plain run of a script file
// that tests and fuzzers use.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "core/run_conventions.h"

namespace orlamek {

class Interpreter;

// Bounds a host puts on one run; the defaults bound nothing.
struct RunLimits {
  // Statements the run may execute; one more ends it with run-time stop
  // kStopStepBudget. 0: no bound.
  std::uint64_t StepBudget = 0;
  // Every statement runs from its text, never from a compiled form.
  bool TextOnly = false;
};

// How the run's thread is watched while it runs.
struct RunWatch {
  // The waiting thread blocks the stop signals meanwhile, so that they reach
  // the run's thread and interrupt its waits for input.
  bool TakesStopSignals = false;
  // At this time `request` is set to kDeadlineRequest (unless it holds a
  // request already).
  std::optional<std::chrono::steady_clock::time_point> Deadline;
  std::atomic<int>* Request = nullptr;
};

// Calls `run` on a thread of its own with an explicitly sized stack and
// waits for its end; `run` gets the nesting guard's bound for the stack it
// has. Where no thread can be had, it runs on the calling thread.
void RunOnRunThread(const std::function<void(int maxNesting)>& run, const RunWatch& watch);

// Runs routine `routine` of the interpreter's script `fileName` with the
// limits and conventions given, on the calling thread: writes out its files
// and answers the exit code, including that of failures the script never
// saw. Exhausted memory anywhere in it is stop 203.
int RunInterpreter(Interpreter& interpreter, const std::string& fileName, std::string_view routine,
                   const RunLimits& limits, const RunConventions& conventions, int maxNesting);

// Runs routine `routine` of the script file `fileName` and returns the exit code.
int RunProgram(const std::string& fileName, std::string_view routine, std::ostream& out, std::istream& in,
               const RunLimits& limits = {}, const RunConventions& conventions = {});

// Gives an interpreter compiled execution where the build has it; without
// it, or without this call, every statement runs from its text. RunProgram
// calls it unless the limits ask for the text alone.
void InstallCompiledExecution(Interpreter& interpreter);

// Memory exhausted where no script position is known (before the script
// runs, or in the host's own start-up): writes the stop line of run-time
// stop 203 at line 0 offset 0 without allocating and answers its exit code.
int StopOutOfMemory(std::ostream& out);

}  // namespace orlamek
