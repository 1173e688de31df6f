// A whole run on a thread of its own with an explicitly sized stack: the
// statement loop and the expression evaluators recurse, and the depth guard
// must stop deep scripts with a run-time stop long before this stack ends.
// A run that gets a smaller stack gets a guard lowered in proportion. This is
// also the one place where compiled execution is installed: a build without
// it runs every statement from its text.
#include "host/program.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <ostream>

#include "base/run_end.h"
#include "core/interpreter.h"
#include "orlamek/orlamek.h"

// The one place that knows whether the build has compiled execution.
#if ORLAMEK_COMPILED
#include "compile/compiled_code.h"

void orlamek::InstallCompiledExecution(Interpreter& interpreter) {
  interpreter.InstallRunner(std::make_unique<CompiledCode>(interpreter));
}
#else
void orlamek::InstallCompiledExecution(Interpreter&) {}
#endif

namespace orlamek {
namespace {

// Reserved address space, touched as used. A build with a lower nesting
// guard lowers this in proportion, so that recursion the guard does not see
// still ends in an overflow with a short script.
#ifndef ORLAMEK_RUN_STACK_BYTES
#define ORLAMEK_RUN_STACK_BYTES (std::size_t{1} << 30)
#endif
constexpr std::size_t kRunStackBytes = ORLAMEK_RUN_STACK_BYTES;
// Where the address space has no room for a reservation, halved ones are
// tried down to this one.
constexpr std::size_t kSmallestRunStackBytes = std::min(kRunStackBytes, std::size_t{1} << 20);
// NestingFor's product of the full bound and a stack size does not overflow.
static_assert(kRunStackBytes <= UINT64_MAX / std::uint64_t{Interpreter::kMaxNesting});

// The current value of limit `resource`, RLIM_INFINITY where it has none.
rlim_t LimitOf(int resource) {
  rlimit limit{};
  return getrlimit(resource, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

// The first reservation tried: the full one, or where the process may have
// little address space (ulimit -v, or ulimit -d, which counts the private
// mappings a stack is), the largest halving of it within a quarter of that
// space, so that the run's heap keeps the most of it; never below the
// smallest reservation, so that at least one thread is tried.
std::size_t FirstStackBytes() {
  std::size_t bytes = kRunStackBytes;
  const rlim_t space = std::min(LimitOf(RLIMIT_AS), LimitOf(RLIMIT_DATA));
  if (space != RLIM_INFINITY)
    while (bytes / 2 >= kSmallestRunStackBytes && bytes > space / 4) bytes /= 2;
  return bytes;
}

// The stack a run on the calling thread counts on, when no thread can be had
// at all: the smallest reservation, or half of the caller's stack limit where
// that is less (the caller has used part of it already).
std::size_t CallerStackBytes() {
  const rlim_t stack = LimitOf(RLIMIT_STACK);
  if (stack == RLIM_INFINITY) return kSmallestRunStackBytes;
  return static_cast<std::size_t>(std::min<rlim_t>(kSmallestRunStackBytes, stack / 2));
}

// The guard's bound for a run on a stack of `stackBytes`: the full bound
// scaled by the part of the full stack it has.
int NestingFor(std::size_t stackBytes) {
  const std::uint64_t levels = std::uint64_t{Interpreter::kMaxNesting} * stackBytes / kRunStackBytes;
  return static_cast<int>(std::max<std::uint64_t>(levels, 1));
}

struct ThreadRun {
  const std::function<void(int)>* Run;
  sigset_t CallerSignals;  // the signal mask the run's thread takes
  int MaxNesting;
  std::mutex Lock;
  std::condition_variable Ended;
  bool Done = false;
};

void* RunThread(void* argument) {
  auto& run = *static_cast<ThreadRun*>(argument);
  pthread_sigmask(SIG_SETMASK, &run.CallerSignals, nullptr);
  (*run.Run)(run.MaxNesting);
  {
    const std::lock_guard<std::mutex> hold(run.Lock);
    run.Done = true;
  }
  run.Ended.notify_one();
  return nullptr;
}

// Waits for the run's end; at the watch's deadline it asks the run to end.
void AwaitEnd(ThreadRun& run, const RunWatch& watch) {
  std::unique_lock<std::mutex> hold(run.Lock);
  if (watch.Deadline && watch.Request != nullptr &&
      !run.Ended.wait_until(hold, *watch.Deadline, [&run] { return run.Done; })) {
    int none = 0;
    watch.Request->compare_exchange_strong(none, kDeadlineRequest);
  }
  run.Ended.wait(hold, [&run] { return run.Done; });
}

// Runs `run` on a new thread with a stack of `stackBytes` and waits for its
// end; false when no such thread could be started. A waiting thread that
// takes the stop signals blocks them, so that they reach the run's thread
// and interrupt its waits for input; the run's thread takes the caller's
// mask back.
bool RunOnThreadOf(std::size_t stackBytes, ThreadRun& run, const RunWatch& watch) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  run.MaxNesting = NestingFor(stackBytes);
  sigset_t caught;
  sigemptyset(&caught);
  if (watch.TakesStopSignals)
    for (const int signal : kStopSignals) sigaddset(&caught, signal);
  pthread_sigmask(SIG_BLOCK, &caught, &run.CallerSignals);
  pthread_t thread;
  const bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                       pthread_create(&thread, &attributes, &RunThread, &run) == 0;
  pthread_attr_destroy(&attributes);
  if (started) {
    AwaitEnd(run, watch);
    pthread_join(thread, nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &run.CallerSignals, nullptr);
  return started;
}

}  // namespace

int StopOutOfMemory(std::ostream& out) {
  WriteStopLine(out, kStopOutOfMemory, 0, 0);
  out.flush();
  return kStopOutOfMemory;
}

void RunOnRunThread(const std::function<void(int maxNesting)>& run, const RunWatch& watch) {
  ThreadRun threadRun;
  threadRun.Run = &run;
  threadRun.MaxNesting = Interpreter::kMaxNesting;
  for (std::size_t stackBytes = FirstStackBytes(); stackBytes >= kSmallestRunStackBytes; stackBytes /= 2)
    if (RunOnThreadOf(stackBytes, threadRun, watch)) return;
  // No thread to be had: run here, with the guard of the stack there is
  // (and no deadline: there is no thread to watch it either).
  run(NestingFor(CallerStackBytes()));
}

int RunInterpreter(Interpreter& interpreter, const std::string& fileName, std::string_view routine,
                   const RunLimits& limits, const RunConventions& conventions, int maxNesting) {
  try {
    interpreter.StepBudget = limits.StepBudget;
    if (!limits.TextOnly) InstallCompiledExecution(interpreter);
    interpreter.MaxNesting = maxNesting;
    interpreter.Conventions = conventions;
    if (interpreter.Conventions.ReportName.empty()) interpreter.Conventions.ReportName = fileName;
    if (interpreter.Conventions.UnixForm) interpreter.LineEnd = "\n";
    const int code = interpreter.RunProgram(fileName, routine);
    return interpreter.CheckUnseenFailures(code);
  } catch (const std::bad_alloc&) {
    return StopOutOfMemory(interpreter.Out);
  }
}

int RunProgram(const std::string& fileName, std::string_view routine, std::ostream& out, std::istream& in,
               const RunLimits& limits, const RunConventions& conventions) {
  int code = 0;
  const auto run = [&](int maxNesting) {
    try {
      Interpreter interpreter(out, in);
      code = RunInterpreter(interpreter, fileName, routine, limits, conventions, maxNesting);
    } catch (const std::bad_alloc&) {
      code = StopOutOfMemory(out);
    }
  };
  RunWatch watch;
  watch.TakesStopSignals = conventions.StopSignal != &kNeverStops;
  RunOnRunThread(run, watch);
  return code;
}

}  // namespace orlamek
