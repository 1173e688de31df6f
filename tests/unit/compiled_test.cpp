// Compiled statements take over from a statement's second run, and a
// statement whose names no longer classify as compiled runs from its text.
#include "core/run_end.h"
#include "tests/unit/script_fixture.h"

#if ORLAMEK_COMPILED
#include "compile/compiled_code.h"

namespace orlamek::testing {
namespace {

class CompiledTest : public ScriptFixture {
 protected:
  int Run() {
    try {
      interpreter_.RunRoutine("MAIN");
    } catch (const RunEnd& end) {
      return end.ExitCode;
    }
    return 0;
  }
  const CompiledCode& Code() const { return *interpreter_.Compiled; }
};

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
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(out_.str(), " 3.3835000000E+05\r\n");
  // the two assignments and WEND ran from text twice each (compiled on the
  // second), then from their compiled form
  EXPECT_EQ(Code().CompiledRuns, 3u * 98u);
  EXPECT_LT(Code().TextRuns, 16u);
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
  ASSERT_EQ(Run(), 0);
  EXPECT_EQ(out_.str(), " 7.0000000000E+00\r\n 7.0000000000E+00\r\nlocal\r\nlocal\r\n");
}

}  // namespace
}  // namespace orlamek::testing
#endif
