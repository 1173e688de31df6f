// What a host offers a run beyond its console streams: where failures the
// script never saw are told, the Unix form of reports and line ends, a
// script read from the console's input or handed over as text, and the
// flags through which the host's signal handler, or another thread, asks the
// run to end. The defaults are the standard behaviour, so a host that sets
// nothing sees nothing of them.
#pragma once

#include <atomic>
#include <iosfwd>
#include <string>

namespace orlamek {

// A flag is written by a signal handler or another thread and read by the
// run at every statement: it must be an atomic that needs no lock.
static_assert(std::atomic<int>::is_always_lock_free);

// The flag of a host that never asks a run to end.
inline const std::atomic<int> kNeverStops{0};

// What a run's stop request holds besides 0 (none): the run was cancelled,
// or its deadline passed.
inline constexpr int kCancelRequest = 1;
inline constexpr int kDeadlineRequest = 2;

// A run that would have ended with 0 ends with this code when a failure of
// its I/O was never seen by the script.
inline constexpr int kExitUnseenIoFailure = 74;

// The short text of run-time stop `code` ("division by zero"), as the Unix
// form of its report shows it.
const char* TextOfStop(int code);

struct RunConventions {
  // Where failures the script never saw are told, one line each: an I/O
  // code pending at the end or handed to a call whose result was dropped, a
  // file whose final write-out failed, standard output that could not be
  // written. None: they are not looked for and the exit code stays.
  std::ostream* Diagnostics = nullptr;
  // Error reports and stop lines go to Diagnostics as FILE:LINE:COL lines
  // followed by the source line and a caret, and every line end the script
  // writes, to the console and to files, is LF alone.
  bool UnixForm = false;
  // FILE of the Unix form: the script as the user named it (empty: the
  // name the script was loaded by).
  std::string ReportName;
  // The script is the console's input up to its end instead of a file.
  bool ScriptFromInput = false;
  // The script is this text instead of a file (the file name is then only
  // the name reports show).
  const std::string* ScriptText = nullptr;
  // A signal's number once the host's handler asks the run to end: the run
  // ends at its next statement or input wait, as signal 128 + n would.
  const std::atomic<int>* StopSignal = &kNeverStops;
  // kCancelRequest or kDeadlineRequest once the host wants the run ended:
  // it ends at its next statement as run-time stop kStopCancelled or
  // kStopDeadline.
  const std::atomic<int>* StopRequest = &kNeverStops;
};

}  // namespace orlamek
