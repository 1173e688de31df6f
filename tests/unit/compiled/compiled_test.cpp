// Compiled statements take over from a statement's second run, and a
// statement whose names no longer classify as compiled runs from its text.
#include "host/program.h"
#include "tests/unit/compiled/compiled_fixture.h"

namespace orlamek::testing {
namespace {

using CompiledTest = CompiledFixture;

TEST_F(CompiledTest, LoopBodyRunsCompiledFromItsThirdPass) {
  Load(
      "PROCEDURE MAIN\n"
      "  VAR I : LONGINT S : LONGINT ENDVAR\n"
      "  WHILE (I < 100)\n"
      "    I := I + 1\n"
      "    S := S + I * I\n"
      "  WEND\n"
      "  WRITELN(S);\n"
      "ENDPROC\n");
  ASSERT_EQ(RunMain(), 0);
  EXPECT_EQ(out_.str(), " 3.3835000000E+05\r\n");
  // the two assignments and WEND ran from text twice each (compiled on the
  // second), then from their compiled form
  EXPECT_EQ(Code().Counts().Compiled, 3u * 98u);
  EXPECT_LT(Code().Counts().Text, 16u);
}

TEST_F(CompiledTest, NameThatChangesClassificationRunsFromText) {
  Load(
      "PROCEDURE MAIN\n"
      "  GLOBAL X : LONGINT = 7 ENDVAR\n"
      "  VAR I : LONGINT ENDVAR\n"
      "  FOR I := 1 TO 4 Show(I) ENDFOR\n"
      "ENDPROC\n"
      "PROCEDURE Show(K : LONGINT)\n"
      "  IF (K > 2) VAR X : STRING = 'local' ENDVAR ENDIF\n"
      "  WRITELN(X);\n"
      "ENDPROC\n");
  ASSERT_EQ(RunMain(), 0);
  EXPECT_EQ(out_.str(), " 7.0000000000E+00\r\n 7.0000000000E+00\r\nlocal\r\nlocal\r\n");
}

// A routine whose names classify one way on one call and another on the
// next (a LOCAL that hides a global only on some calls) has its statements'
// forms replaced a few times, then runs them from their text: the forms
// kept stay few however often it is called, whether a statement calls, is
// an IF or a loop, or neither.
TEST_F(CompiledTest, FormsThatStopHoldingAreReplacedOnlyAFewTimes) {
  Load(
      "PROCEDURE MAIN\n"
      "  GLOBAL G : LONGINT = 1; I : LONGINT; C : LONGINT ENDVAR\n"
      "  FOR I := 1 TO 3000 Flip(I % 2) ENDFOR\n"
      "  WRITELN(C);\n"
      "ENDPROC\n"
      "PROCEDURE Flip(N : LONGINT)\n"
      "  IF (N = 1) LOCAL G : LONGINT = 5 ENDVAR ENDIF\n"
      "  IF (G = G) C := C + 1 ENDIF\n"
      "  WHILE (G < G) WEND\n"
      "  Count(G)\n"
      "  C := C + G\n"
      "ENDPROC\n"
      "PROCEDURE Count(S : LONGINT)\n"
      "  C := C + 1\n"
      "ENDPROC\n");
  ASSERT_EQ(RunMain(), 0);
  EXPECT_EQ(out_.str(), " 1.5000000000E+04\r\n");
  EXPECT_LT(Code().FormsKept(), 200u);
}

// A host's step budget ends a run at the same statement whether the
// statement runs from its text, compiled, or in a loop run by the compiled
// code, a loop that calls a routine, a loop nest and a callee with a loop of
// its own included: every bound gives the same output and stop line.
TEST(CompiledBudget, StepBudgetStopsAtTheSameStatementOnBothPaths) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("orlamek_budget_" + std::to_string(::getpid()) + ".olk");
  std::ofstream(path, std::ios::binary)
      << "PROCEDURE MAIN\n"
         "  VAR I : LONGINT N : LONGINT K : LONGINT ENDVAR\n"
         "  FOR I := 1 TO 30\n"
         "    IF (I % 3 = 0) N := N + I ELSE N := N - 1 ENDIF\n"
         "    WRITE(N);\n"
         "  ENDFOR\n"
         "  REPEAT I := I - 2 UNTIL (I < 0)\n"
         "  WHILE (I < 20) I := I + 3 WEND\n"
         "  FOR I := 1 TO 6 N := N + Twice(I) ENDFOR\n"
         "  FOR I := 1 TO 4 FOR K := I TO 5 N := N + K ENDFOR WRITE(N); ENDFOR\n"
         "  FOR I := 1 TO 5 N := N + Upto(I) ENDFOR\n"
         "  WRITELN(I, N);\n"
         "ENDPROC\n"
         "FUNCTION Upto(K : LONGINT) : LONGINT\n"
         "  LOCAL J : LONGINT S : LONGINT ENDVAR\n"
         "  FOR J := 1 TO K S := S + J ENDFOR\n"
         "  RETURN S\n"
         "ENDFUNC\n"
         "FUNCTION Twice(K : LONGINT) : LONGINT\n"
         "  IF (K > 3) RETURN K + K ENDIF\n"
         "  RETURN K * 2\n"
         "ENDFUNC\n";
  const auto run = [&path](std::uint64_t budget, bool textOnly) {
    std::ostringstream out;
    std::istringstream in;
    Interpreter interpreter(out, in);
    if (!textOnly) InstallCompiledExecution(interpreter);
    interpreter.StepBudget = budget;
    const int code = interpreter.RunProgram(path.string(), "MAIN");
    return std::to_string(code) + ":" + out.str();
  };
  for (std::uint64_t budget = 1; budget < 400; ++budget)
    EXPECT_EQ(run(budget, false), run(budget, true)) << budget;
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace orlamek::testing
