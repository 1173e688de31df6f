// The embedding interface's costs: a call of a host function next to a
// call of a built-in of the same shape (each iteration runs a script of
// 100,000 calls in a FOR loop, the figures are per call, and the loop alone
// is measured too, to be taken off), the start-up of an engine with the run
// of an empty script, and how long a run that loops forever takes to end
// once another thread cancels it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "orlamek/orlamek.h"

namespace {

constexpr int kCalls = 100000;

std::string LoopOf(const std::string& body) {
  return "PROCEDURE MAIN\n GLOBAL I : LONGINT; X : REAL ENDVAR\n FOR I := 1 TO " + std::to_string(kCalls) +
         "\n  " + body + "\n ENDFOR\nENDPROC\n";
}

void RunCalls(benchmark::State& state, const std::string& body) {
  orlamek::Engine engine;
  engine.DefineFunction("Host", {{orlamek::Type::Real}}, orlamek::Type::Real,
                        [](orlamek::HostCall& call) { call.ReturnNumber(call.Number(0)); });
  const orlamek::Script script = orlamek::Script::Text("calls.olk", LoopOf(body));
  for (auto _ : state) benchmark::DoNotOptimize(engine.Run(script).ExitCode);
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_LoopAlone(benchmark::State& state) { RunCalls(state, "X := I"); }
void BM_BuiltinCall(benchmark::State& state) { RunCalls(state, "X := abs(I)"); }
void BM_HostFunctionCall(benchmark::State& state) { RunCalls(state, "X := Host(I)"); }
// Each run happens on a thread of its own: wall-clock time is what counts.
BENCHMARK(BM_LoopAlone)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuiltinCall)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostFunctionCall)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_EngineStartUp(benchmark::State& state) {
  const orlamek::Script script = orlamek::Script::Text("empty.olk", "PROCEDURE MAIN\nENDPROC\n");
  for (auto _ : state) {
    orlamek::Engine engine;
    benchmark::DoNotOptimize(engine.Run(script).ExitCode);
  }
}
BENCHMARK(BM_EngineStartUp)->UseRealTime()->Unit(benchmark::kMicrosecond);

// From the request to Run's return: the run ends at its next statement and
// writes its files out.
void BM_CancelLatency(benchmark::State& state) {
  orlamek::Engine engine;
  std::atomic<bool> looping{false};
  engine.DefineProcedure("Looping", {}, [&looping](orlamek::HostCall&) { looping = true; });
  const orlamek::Script script =
      orlamek::Script::Text("forever.olk",
                            "PROCEDURE MAIN\n GLOBAL I : LONGINT ENDVAR\n Looping\n"
                            " WHILE (TRUE)\n  I := I + 1\n WEND\nENDPROC\n");
  for (auto _ : state) {
    looping = false;
    std::chrono::steady_clock::time_point requested;
    std::thread canceller([&] {
      while (!looping) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));  // well into the loop
      requested = std::chrono::steady_clock::now();
      engine.Cancel();
    });
    engine.Run(script);
    const auto ended = std::chrono::steady_clock::now();
    canceller.join();
    state.SetIterationTime(std::chrono::duration<double>(ended - requested).count());
  }
}
BENCHMARK(BM_CancelLatency)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
