// The one mechanism by which a run ends early, shared by every floor. A
// script error (after its report), a run-time stop and the silent exit of a
// table scan all throw RunEnd; only the end-of-run point of the interpreter
// catches it, writes the stop line where one is due, flushes the output and
// hands back the code.
#pragma once

#include <cstdint>
#include <iosfwd>

namespace orlamek {

// Run-time stop codes, the exit codes batch jobs test.
enum StopCode : int {
  kStopScanTwice = 8,      // table scan took its last record twice (no message)
  kStopScriptError = 100,  // script error, already reported
  kStopDivisionByZero = 200,
  kStopTooDeep = 202,  // the depth guard
  kStopOutOfMemory = 203,
  kStopRangeOverflow = 205,     // result beyond the range of Real
  kStopInvalidOperation = 207,  // truncation outside 32 bits, sqrt of a negative
  kStopBadPosition = 213,       // a position outside a table's index
  kStopTableFull = 214,         // a table of more than 16380 records
  kStopStepBudget = 250,        // a host's bound on executed statements (fuzzing, embedding)
  kStopDeadline = 251,          // a host's bound on a run's wall-clock time
  kStopCancelled = 252,         // a host ended the run from outside
};

struct RunEnd {
  int ExitCode;
  bool WritesStopLine;  // "Runtime error N at ..." is written by the catcher
};

// The decimal digits of `value` to `out`, formatted here rather than by the
// stream's locale, and without allocating.
void WriteDecimal(std::ostream& out, std::int64_t value);

// Writes the stop line "Runtime error <code> at line <line> offset
// <column>.\r\n" to `out`. It allocates nothing, for the stop of exhausted
// memory is written with it too.
void WriteStopLine(std::ostream& out, int code, std::uint32_t line, std::uint32_t column);

// A run-time stop: "Runtime error <code> at <position>." then exit <code>.
[[noreturn]] inline void RuntimeStop(int code) { throw RunEnd{code, true}; }

// An end with an exit code and no further text.
[[noreturn]] inline void SilentEnd(int code) { throw RunEnd{code, false}; }

}  // namespace orlamek
