// Calls whose routine bodies run inside the compiled code, with their
// parameters and leading locals in frames instead of VAR: they take over once the body's
// statements have compiled, and where the run ends inside a nest of them
// (a full VAR, an arithmetic stop, a script error) it ends exactly as the
// text ends it.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/program.h"
#include "tests/unit/compiled/compiled_fixture.h"

namespace orlamek::testing {
namespace {

// Calls take their frames once the body's statements have compiled: a
// recursion, and a body that starts with LOCAL blocks, its locals among the
// frame's records, each call's cleared or at their initial values; a
// recursion on its first descent, before its base case has run, and a
// routine whose guard clause is never taken, their parts compiled where the
// text passed over them. None of the records is left counted in VAR once
// the run is back.
struct FrameCase {
  const char* Script;
  const char* Output;
  std::uint64_t FrameCalls;  // at least; only the first few run from the text
};

class RoutineFrameTest : public CompiledFixture, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(RoutineFrameTest, CallsRunInFramesOnceTheBodyHasCompiled) {
  Load(GetParam().Script);
  ASSERT_EQ(RunMain(), 0);
  EXPECT_EQ(out_.str(), GetParam().Output);
  EXPECT_GT(Code().Counts().RoutineCalls, GetParam().FrameCalls);
  EXPECT_EQ(interpreter_.Vars->Index().Held(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, RoutineFrameTest,
    ::testing::Values(FrameCase{"PROCEDURE MAIN\n"
                                "  WRITELN(Fib(16));\n"
                                "ENDPROC\n"
                                "FUNCTION Fib(N : LONGINT) : LONGINT\n"
                                "  IF (N < 2) RETURN N ENDIF\n"
                                "  RETURN Fib(N - 1) + Fib(N - 2)\n"
                                "ENDFUNC\n",
                                " 9.8700000000E+02\r\n", 3000},  // of 3,193
                      FrameCase{"PROCEDURE MAIN\n"
                                "  VAR I : LONGINT T : LONGINT ENDVAR\n"
                                "  FOR I := 1 TO 500 T := T + Mix(I) ENDFOR\n"
                                "  WRITELN(T);\n"
                                "ENDPROC\n"
                                "FUNCTION Mix(N : LONGINT) : LONGINT\n"
                                "  LOCAL K : LONGINT; S : STRING ENDVAR\n"
                                "  LOCAL B : BYTE = N + 250 ENDVAR\n"
                                "  K := K + N % 7\n"
                                "  S := S + 'ab'\n"
                                "  RETURN K + B + LENGTH(S)\n"
                                "ENDFUNC\n",
                                " 6.4843000000E+04\r\n", 450},  // of 500
                      FrameCase{"PROCEDURE MAIN\n"
                                "  WRITELN(Sum(2000));\n"
                                "ENDPROC\n"
                                "FUNCTION Sum(N : LONGINT) : LONGINT\n"
                                "  IF (N = 0) RETURN 0 ENDIF\n"
                                "  RETURN N + Sum(N - 1)\n"
                                "ENDFUNC\n",
                                " 2.0010000000E+06\r\n", 1990},  // of 2,001, on the first descent
                      FrameCase{"PROCEDURE MAIN\n"
                                "  VAR I : LONGINT T : LONGINT ENDVAR\n"
                                "  FOR I := 1 TO 300 T := T + Clamp(I) ENDFOR\n"
                                "  WRITELN(T);\n"
                                "ENDPROC\n"
                                "FUNCTION Clamp(N : LONGINT) : LONGINT\n"
                                "  IF (N > 1000) RETURN 1000 ENDIF\n"
                                "  RETURN N\n"
                                "ENDFUNC\n",
                                " 4.5150000000E+04\r\n", 295}));  // of 300, the guard never taken

// The same script's output and exit code, run from its text and compiled.
std::string RunBothWays(const std::string& script, bool compiled) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("orlamek_frames_" + std::to_string(::getpid()) + ".olk");
  std::ofstream(path, std::ios::binary) << script;
  std::ostringstream out;
  std::istringstream in;
  RunLimits limits;
  limits.TextOnly = !compiled;
  const int code = RunProgram(path.string(), "MAIN", out, in, limits);  // on a stack sized for deep recursion
  std::filesystem::remove(path);
  return std::to_string(code) + ":" + out.str();
}

// VAR fills up (stop 214) at the very parameter where it fills when every
// record is stored, whichever of the three a deep recursion reaches it at,
// and a stop or an error deep in a nest of calls reports the same line and
// offset.
TEST(RoutineFrames, RunsEndInsideANestOfCallsAsTheTextEndsThem) {
  const std::string down =
      "FUNCTION Down(A : LONGINT, B : LONGINT, C : LONGINT) : LONGINT\n"
      "  IF (A % 500 = 0) WRITE(A) ENDIF\n"
      "  RETURN Down(A + 1, B, C) + 1\n"
      "ENDFUNC\n";
  for (int globals = 0; globals < 3; ++globals) {
    std::string declarations;
    for (int g = 0; g < globals; ++g) declarations += " G" + std::to_string(g) + " : INTEGER";
    const std::string script = "PROCEDURE MAIN\n  GLOBAL X : LONGINT" + declarations +
                               " ENDVAR\n  X := Down(1, 2, 3)\nENDPROC\n" + down;
    const std::string text = RunBothWays(script, false);
    EXPECT_EQ(text.substr(0, 4), "214:") << globals;
    EXPECT_EQ(RunBothWays(script, true), text) << globals;
  }
  // the 30th call's innermost result divides by zero (stop 200) or fails ln (a script error)
  for (const std::string result : {"1 / (N - 30)", "ln(30 - N)"}) {
    const std::string script =
        "PROCEDURE MAIN\n"
        "  VAR I : LONGINT ENDVAR\n"
        "  FOR I := 1 TO 40 WRITE(Nest(I, 4)) ENDFOR\n"
        "ENDPROC\n"
        "FUNCTION Nest(N : LONGINT, D : LONGINT) : REAL\n"
        "  IF (D > 0) RETURN Nest(N, D - 1) + 1 ENDIF\n"
        "  RETURN " +
        result + "\nENDFUNC\n";
    const std::string text = RunBothWays(script, false);
    EXPECT_NE(text.substr(0, 2), "0:") << result;
    EXPECT_EQ(RunBothWays(script, true), text) << result;
  }
}

}  // namespace
}  // namespace orlamek::testing
