// The one process-wide flag of the program: a signal handler can reach
// nothing else. The first stop signal caught is the one the process ends by.
#include "driver/stop_signals.h"

#include <signal.h>

#include "orlamek/orlamek.h"

namespace orlamek {
namespace {

std::atomic<int> CaughtSignal{0};

extern "C" void NoteStopSignal(int signal) {
  if (CaughtSignal == 0) CaughtSignal = signal;
}

}  // namespace

const std::atomic<int>* CatchStopSignals() {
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
