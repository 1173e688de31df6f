// The compiled form of a statement, shown by the dump: what the compiler
// made of a statement's text, node for node. A change in how statements
// compile shows here first, as a readable difference.
#include "compile/dump.h"

#include <gtest/gtest.h>

#include "tests/unit/compiled/compiled_fixture.h"

namespace orlamek::testing {
namespace {

class DumpTest : public CompiledFixture {
 protected:
  void Run(const std::string& source) {
    Load(source);
    ASSERT_EQ(RunMain(), 0) << out_.str();
  }
  std::string FormAt(std::uint32_t line, std::uint16_t column) const {
    const compiled::Fragment* const form = Code().FormAt(line, column);
    return form != nullptr ? compiled::Dump(*form) : "none";
  }
};

TEST_F(DumpTest, ShowsAssignmentsWithTheirIntegerProgramsAndCalls) {
  Run("PROCEDURE MAIN\n"
      "  VAR I : LONGINT S : REAL ENDVAR\n"
      "  WHILE (I < 3)\n"
      "    I := I * 2 + 1\n"
      "    S := S / 2 + sqrt(I)\n"
      "  WEND\n"
      "ENDPROC\n");
  // A statement's text begins where the one before left the scan. Each
  // integer operation has a program of its own, so that an inner one is
  // worked out as an integer when the outer one is not.
  EXPECT_EQ(FormAt(3, 16),
            "tkLocalVar at 3:16 ends 4:19 on tkIntegerLit level 1 simple\n"
            "  target=0 expr=4 store-at=4:19\n"
            "  ref 0 I local type 11\n"
            "  #0 NumVar ref 0 int\n"
            "  #1 NumConst 2 int\n"
            "  #2 Mul #0 #1 at 4:15 int code 0\n"
            "  #3 NumConst 1 int\n"
            "  #4 Add #2 #3 at 4:19 int code 3\n"
            "  0 LongVar ref 0\n"
            "  1 MulConst 2\n"
            "  2 End\n"
            "  3 LongVar ref 0\n"
            "  4 MulConst 2\n"
            "  5 AddConst 1\n"
            "  6 End\n");
  EXPECT_EQ(FormAt(4, 19),
            "tkLocalVar at 4:19 ends 5:25 on tkRParen level 3 simple\n"
            "  target=0 expr=5 store-at=5:25\n"
            "  ref 0 S local type 5\n"
            "  ref 1 I local type 11\n"
            "  call 0 SQRT args #3 level 2\n"
            "  #0 NumVar ref 0\n"
            "  #1 NumConst 2 int\n"
            "  #2 Div #0 #1 at 5:15\n"
            "  #3 NumVar ref 1 int\n"
            "  #4 NumCall call 0\n"
            "  #5 Add #2 #4 at 5:25\n");
  EXPECT_EQ(FormAt(5, 25), "tkWEND at 5:25 ends 6:7 on tkWEND level 0\n");
  // WHILE's head ran once (each pass goes on after it), so it has no form:
  // WEND keeps the condition's. MAIN's declaration ran once: none either.
  EXPECT_EQ(FormAt(2, 16), "none");
  EXPECT_EQ(FormAt(1, 15), "none");
}

TEST(OpNames, EveryOperationHasItsOwnName) {
  EXPECT_STREQ(compiled::OpName(compiled::Op::kNumConst), "NumConst");
  EXPECT_STREQ(compiled::OpName(compiled::Op::kEof), "Eof");
  EXPECT_STREQ(compiled::IntOpName(compiled::IntOp::kMulLongVar), "MulLongVar");
  EXPECT_STREQ(TokenName(tkWHILE), "tkWHILE");
  EXPECT_STREQ(TokenName(1), "?");
}

}  // namespace
}  // namespace orlamek::testing
