// Control flow and expressions per unit of work: one pass of a WHILE loop
// whose body is one assignment, one pass of a FOR loop with the same body,
// one call of a two-parameter function that RETURNs its result, a pass of
// three integer assignments, a pass of string built-ins and a skipped IF
// part, one call of a recursive function, a pass of REAL arithmetic, a
// pass of REAL built-ins, one call of a recursive procedure, a comparison
// of two 64 KB PCHARs, and a pass of a loop nest. Each benchmark iteration
// runs a routine of 1,000 passes or calls (the recursions: 1,219 and 1,023
// calls); the figures are per pass or call, from the text (argument 0) and
// compiled (1).
#include <benchmark/benchmark.h>

#include "bench/loaded_script.h"

namespace {

constexpr int kPasses = 1000;

constexpr const char* kScript =
    "PROCEDURE SETUP\n"
    "  GLOBAL I : LONGINT; X : LONGINT; P : PCHAR = 'x'; Q : PCHAR ENDVAR\n"
    "  FOR I := 1 TO 16 P := P + P ENDFOR\n"
    "  Q := P\n"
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
    "ENDPROC\n"
    "FUNCTION FIB(N : LONGINT) : LONGINT\n"
    "  IF (N < 2) RETURN N ENDIF\n"
    "  RETURN FIB(N - 1) + FIB(N - 2)\n"
    "ENDFUNC\n"
    "PROCEDURE RECURSE\n"
    "  X := FIB(14)\n"
    "ENDPROC\n"
    "PROCEDURE REALS\n"
    "  VAR H : REAL S : REAL Y : REAL ENDVAR\n"
    "  H := 0.001 S := 0\n"
    "  FOR I := 1 TO 1000 Y := (I - 0.5) * H S := S + 4.0 / (1.0 + Y * Y) ENDFOR\n"
    "ENDPROC\n"
    "PROCEDURE NESTED\n"
    "  VAR J : LONGINT S : REAL ENDVAR\n"
    "  S := 0\n"
    "  FOR I := 1 TO 40 FOR J := 1 TO 25\n"
    "    IF (I % 3 = J % 3) S := S + 1.5 ELSE S := S - 0.25 ENDIF\n"
    "  ENDFOR ENDFOR\n"
    "ENDPROC\n"
    "PROCEDURE MATH\n"
    "  VAR Y : REAL S : REAL ENDVAR\n"
    "  S := 0\n"
    "  FOR I := 1 TO 1000 Y := I * 0.001 S := S + sqrt(Y) + sin(Y) + exp(Y) + ln(Y) ENDFOR\n"
    "ENDPROC\n"
    "PROCEDURE MOVE(N : LONGINT, A : LONGINT, B : LONGINT, C : LONGINT)\n"
    "  IF (N > 0) MOVE(N - 1, A, C, B) X := X + 1 MOVE(N - 1, C, B, A) ENDIF\n"
    "ENDPROC\n"
    "PROCEDURE MOVES\n"
    "  MOVE(9, 1, 3, 2)\n"
    "ENDPROC\n"
    "PROCEDURE COMPARE\n"
    "  FOR I := 1 TO 1000 IF (P = Q) X := X + 1 ENDIF ENDFOR\n"
    "ENDPROC\n";

void RunPasses(benchmark::State& state, const char* routine, int passes = kPasses) {
  orlamek::bench::LoadedScript loaded("control", kScript);
  orlamek::bench::ChoosePath(state, loaded);
  loaded.Get().RunRoutine("SETUP");
  orlamek::bench::TimeRoutine(state, loaded.Get(), routine, passes);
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

// a routine body run in a frame of its own, against the text's call
void BM_RecursiveCall(benchmark::State& state) { RunPasses(state, "RECURSE", 1219); }
BENCHMARK(BM_RecursiveCall)->Arg(0)->Arg(1);

// REAL expressions as programs on doubles, against the text's Real arithmetic
void BM_RealPass(benchmark::State& state) { RunPasses(state, "REALS"); }
BENCHMARK(BM_RealPass)->Arg(0)->Arg(1);

// sqrt, sin, exp and ln of a REAL by their double forms, against the text's handlers
void BM_MathPass(benchmark::State& state) { RunPasses(state, "MATH"); }
BENCHMARK(BM_MathPass)->Arg(0)->Arg(1);

// a call of a recursive procedure of four parameters, its arguments worked
// out in the caller's program, against the text's call (1,023 calls)
void BM_ProcedureCall(benchmark::State& state) { RunPasses(state, "MOVES", 1023); }
BENCHMARK(BM_ProcedureCall)->Arg(0)->Arg(1);

// two long strings compared where they are held, against copies of both
void BM_LongCompare(benchmark::State& state) { RunPasses(state, "COMPARE"); }
BENCHMARK(BM_LongCompare)->Arg(0)->Arg(1);

// A pass of an inner FOR loop inside an outer one, an IF/ELSE of integer
// tests and a REAL sum in it (40 x 25 passes).
void BM_NestedPass(benchmark::State& state) { RunPasses(state, "NESTED"); }
BENCHMARK(BM_NestedPass)->Arg(0)->Arg(1);

}  // namespace
