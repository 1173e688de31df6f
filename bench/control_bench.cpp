// Control flow per unit of work: one pass of a WHILE loop whose body is one
// assignment, one pass of a FOR loop with the same body, and one call of a
// two-parameter function that RETURNs its result. Each benchmark iteration
// runs a routine of 1,000 passes or calls; the figures are per pass or call.
#include <benchmark/benchmark.h>

#include "bench/loaded_script.h"

namespace {

constexpr int kPasses = 1000;

constexpr const char* kScript =
    "PROCEDURE SETUP\n"
    "  GLOBAL I : LONGINT; X : LONGINT ENDVAR\n"
    "ENDPROC\n"
    "PROCEDURE WHILEPASSES\n"
    "  I := 0\n"
    "  WHILE (I < 1000) I := I + 1 WEND\n"
    "ENDPROC\n"
    "PROCEDURE FORPASSES\n"
    "  FOR I := 1 TO 1000 X := I ENDFOR\n"
    "ENDPROC\n"
    "FUNCTION ADD(A : LONGINT, B : LONGINT) : LONGINT\n"
    "  RETURN A + B\n"
    "ENDFUNC\n"
    "PROCEDURE CALLS\n"
    "  FOR I := 1 TO 1000 X := ADD(I, 2) ENDFOR\n"
    "ENDPROC\n";

void RunPasses(benchmark::State& state, const char* routine) {
  orlamek::bench::LoadedScript loaded("control", kScript);
  loaded.Get().RunRoutine("SETUP");
  orlamek::bench::TimeRoutine(state, loaded.Get(), routine, kPasses);
}

void BM_WhilePass(benchmark::State& state) { RunPasses(state, "WHILEPASSES"); }
BENCHMARK(BM_WhilePass);

void BM_ForPass(benchmark::State& state) { RunPasses(state, "FORPASSES"); }
BENCHMARK(BM_ForPass);

// A FOR pass assigning a call's result: less BM_ForPass, the call itself.
void BM_CallWithReturn(benchmark::State& state) { RunPasses(state, "CALLS"); }
BENCHMARK(BM_CallWithReturn);

}  // namespace
