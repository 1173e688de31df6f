// What a host offers a run beyond its console streams: where failures the
// script never saw are told, the Unix form of reports and line ends, a
// script read from the console's input, and the flag through which the
// host's signal handler asks the run to end. The defaults are the standard
// behaviour, so a host that sets nothing sees nothing of them.
#pragma once

#include <csignal>
#include <iosfwd>
#include <string>

namespace orlamek {

// The stop flag of a host that never asks a run to end.
inline const volatile std::sig_atomic_t kNeverStops = 0;

// The signals a host may turn into an orderly end through StopSignal.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// A run that would have ended with 0 ends with this code when a failure of
// its I/O was never seen by the script.
inline constexpr int kExitUnseenIoFailure = 74;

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
  // A signal's number once the host's handler asks the run to end: the run
  // ends at its next statement or input wait, as signal 128 + n would.
  const volatile std::sig_atomic_t* StopSignal = &kNeverStops;
};

}  // namespace orlamek
