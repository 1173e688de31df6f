// The process's stop signals (interrupt, termination, hang-up, broken pipe):
// the handler only notes the signal's number in one flag, which the run
// looks at between statements and in its waits for input. Once everything
// written has been written out, the process ends as the signal would have
// ended it. A signal ignored when the program started stays ignored.
#pragma once

#include <atomic>

namespace orlamek {

// Installs the handler and answers the flag it sets: 0 until a stop
// signal has been caught, then that signal's number.
const std::atomic<int>* CatchStopSignals();

// When a stop signal was caught: ends the process by it, with its default
// action, so that the parent sees the signal. Otherwise returns.
void EndByCaughtSignal();

}  // namespace orlamek
