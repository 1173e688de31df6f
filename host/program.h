// The library's entry for a whole run, used by the driver and by embedding
// hosts: one interpreter, one script, one routine, one exit code, and the
// bounds a host may put on that run.
#pragma once

#include <cstdint>
#include <iosfwd>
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
