// Control flow and expressions per unit of work: one pass of a WHILE loop
// whose body is one assignment, one pass of a FOR loop with the same body,
// one call of a two-parameter function that RETURNs its result, a pass of
// three integer assignments, and a pass of string built-ins and a skipped IF
// part. Each benchmark iteration runs a routine of 1,000 passes or calls; the
// figures are per pass or call, from the text (argument 0) and compiled (1).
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
    "ENDPROC\n"
    "PROCEDURE ARITH\n"
    "  VAR A : LONGINT B : LONGINT ENDVAR\n"
    "  I := 0 A := 1\n"
    "  WHILE (I < 1000)\n"
    "    I := I + 1\n"
    "    A := (A * 31 + I) % 1000003\n"
    "    B := (B + A * 2 + I) % 1000000007\n"
    "  WEND\n"
    "ENDPROC\n"
    "PROCEDURE STRINGS\n"
    "  VAR S : STRING T : STRING ENDVAR\n"
    "  S := ''\n"
    "  FOR I := 1 TO 1000\n"
    "    T := copy('abcdefghijklmnopqrstuvwxyz', I % 23 + 1, 4)\n"
    "    S := S + T + '-'\n"
    "    IF (length(S) > 200) S := copy(S, 101, 120) ENDIF\n"
    "    X := X + pos(T, S)\n"
    "  ENDFOR\n"
    "ENDPROC\n";

void RunPasses(benchmark::State& state, const char* routine) {
  orlamek::bench::LoadedScript loaded("control", kScript);
  orlamek::bench::ChoosePath(state, loaded);
  loaded.Get().RunRoutine("SETUP");
  orlamek::bench::TimeRoutine(state, loaded.Get(), routine, kPasses);
}

void BM_WhilePass(benchmark::State& state) { RunPasses(state, "WHILEPASSES"); }
BENCHMARK(BM_WhilePass)->Arg(0)->Arg(1);

void BM_ForPass(benchmark::State& state) { RunPasses(state, "FORPASSES"); }
BENCHMARK(BM_ForPass)->Arg(0)->Arg(1);

// A FOR pass assigning a call's result: less BM_ForPass, the call itself.
void BM_CallWithReturn(benchmark::State& state) { RunPasses(state, "CALLS"); }
BENCHMARK(BM_CallWithReturn)->Arg(0)->Arg(1);

void BM_ArithPass(benchmark::State& state) { RunPasses(state, "ARITH"); }
BENCHMARK(BM_ArithPass)->Arg(0)->Arg(1);

void BM_StringPass(benchmark::State& state) { RunPasses(state, "STRINGS"); }
BENCHMARK(BM_StringPass)->Arg(0)->Arg(1);

}  // namespace
