// The one process-wide flag of the program: a signal handler can reach
// nothing else. The first stop signal caught is the one the process ends by.
#include "driver/stop_signals.h"

#include <signal.h>

#include "core/run_conventions.h"

namespace orlamek {
namespace {

volatile std::sig_atomic_t CaughtSignal = 0;

extern "C" void NoteStopSignal(int signal) {
  if (CaughtSignal == 0) CaughtSignal = signal;
}

}  // namespace

const volatile std::sig_atomic_t* CatchStopSignals() {
  for (const int signal : kStopSignals) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = &NoteStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a wait for input returns to look at the flag
    ::sigaction(signal, &action, nullptr);
  }
  return &CaughtSignal;
}

void EndByCaughtSignal() {
  const int signal = CaughtSignal;
  if (signal == 0) return;
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

}  // namespace orlamek
