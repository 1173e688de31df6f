// Routine headers: what the loader records for a routine start, and what
// ParseHeader makes of the header at the first run (parameters in PRM, the
// result type, the body position).
#include <gtest/gtest.h>

#include "base/run_end.h"
#include "script_fixture.h"

namespace orlamek {
namespace {

// Loads small scripts into the fixture's interpreter and checks what the routine and parameter
// tables hold before and after a header is parsed. Parse does the lookup, the jump and the
// ParseHeader call in one step, and Param then reads back single parameters, so a test calls Parse
// for a routine before Param. Refused headers go through Parse as well; there the thrown RunEnd
// and the text in out_ are checked.
class HeaderTest : public testing::ScriptFixture {
 protected:
  // Parses the header of `name` as the first run does; answers the record.
  RoutineRec Parse(std::string_view name) {
    EXPECT_TRUE(interpreter_.Routines.FindRoutine(name));
    interpreter_.JumpTo(interpreter_.Routines.Rec->LineNo, interpreter_.Routines.Rec->Column);
    interpreter_.ParseHeader();
    // Looks the routine up again so that the answer is the stored record, whatever ParseHeader
    // left in Rec.
    EXPECT_TRUE(interpreter_.Routines.FindRoutine(name));
    return *interpreter_.Routines.Rec;
  }
  ParamRec Param(std::string_view routine, std::uint8_t position) {
    EXPECT_TRUE(interpreter_.Params.FindParam(routine, position));
    return *interpreter_.Params.Rec;
  }
};

TEST_F(HeaderTest, LoaderRecordsAnUnparsedStart) {
  Load("{ x }\n\nPROCEDURE Main;\nENDPROC\n");
  ASSERT_TRUE(interpreter_.Routines.FindRoutine("MAIN"));
  const RoutineRec& rec = *interpreter_.Routines.Rec;
  EXPECT_EQ(rec.LineNo, 3);
  EXPECT_EQ(rec.Column, 1);
  // A count of -1 marks a header not parsed yet; a parsed header without parameters has 0.
  EXPECT_EQ(rec.ParamCount, -1);
  EXPECT_EQ(rec.RoutineKind, 0);
}

TEST_F(HeaderTest, ProcedureBodyStartsPastTheSemicolon) {
  Load("\n\nPROCEDURE Main;   x\nENDPROC\n");
  const RoutineRec rec = Parse("MAIN");
  EXPECT_EQ(rec.ParamCount, 0);
  EXPECT_EQ(rec.ResultType, 0);
  EXPECT_EQ(rec.LineNo, 3);
  // PROCEDURE fills columns 1 to 9, Main 11 to 14 and the semicolon 15, so the body starts at 16,
  // before the blanks.
  EXPECT_EQ(rec.Column, 16);
}

TEST_F(HeaderTest, FunctionWithParameters) {
  Load("FUNCTION Max(a: INTEGER, b: INTEGER): INTEGER\nENDFUNC\n");
  const RoutineRec rec = Parse("MAX");
  EXPECT_EQ(rec.ParamCount, 2);
  EXPECT_EQ(rec.ResultType, 8);
  const ParamRec a = Param("MAX", 1);
  EXPECT_EQ(a.Name.View(), "A");
  EXPECT_EQ(a.VarType, 8);
  EXPECT_EQ(a.ByRef, 0);
  EXPECT_EQ(Param("MAX", 2).Name.View(), "B");
  EXPECT_FALSE(interpreter_.Params.FindParam("MAX", 3));
}

TEST_F(HeaderTest, EveryTypeKeywordAcrossLines) {
  Load(
      "PROCEDURE P(a: LONGINT,\n b: INTEGER, c: BYTE, d: REAL,\n e: WORD, f: STRING, g: PCHAR, h: "
      "BOOLEAN)\nBEGIN\n");
  const RoutineRec rec = Parse("P");
  EXPECT_EQ(rec.ParamCount, 8);
  // Type codes in the order of the parameters above, from LONGINT as 11 to BOOLEAN as 13.
  const std::int16_t types[] = {11, 8, 10, 5, 9, 2, 3, 13};
  for (std::uint8_t position = 1; position <= 8; ++position)
    EXPECT_EQ(Param("P", position).VarType, types[position - 1]) << int{position};
  EXPECT_EQ(rec.LineNo, 4);  // after BEGIN on its own line
  EXPECT_EQ(rec.Column, 6);
}

TEST_F(HeaderTest, SecondParseLeavesTheRecordAlone) {
  Load("PROCEDURE P(a: REAL);\n");
  const RoutineRec first = Parse("P");
  // Parse jumps by the record, which now points past the header, so the second ParseHeader does
  // not start at the header text.
  interpreter_.JumpTo(1, 1);
  const RoutineRec second = Parse("P");
  EXPECT_EQ(second.LineNo, first.LineNo);
  EXPECT_EQ(second.Column, first.Column);
  EXPECT_EQ(second.ParamCount, 1);
}

struct BadHeader {
  const char* Source;
  const char* Report;
};

class BadHeaderTest : public HeaderTest, public ::testing::WithParamInterface<BadHeader> {};

TEST_P(BadHeaderTest, IsReportedAtTheTokenMet) {
  Load(GetParam().Source);
  try {
    Parse("F");
    FAIL() << "the header must be refused";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.ExitCode, 100);
  }
  EXPECT_EQ(out_.str(), GetParam().Report);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, BadHeaderTest,
    ::testing::Values(BadHeader{"FUNCTION F(a, b: REAL): REAL",
                                "Interpreter Error on line 1 offset 14\r\nError recieved : : Expected!\r\n"},
                      BadHeader{"PROCEDURE F(a: INTEGER; b: REAL)",
                                "Interpreter Error on line 1 offset 24\r\nError recieved : ) Expected!\r\n"},
                      BadHeader{"PROCEDURE F()",
                                "Interpreter Error on line 2 offset 14\r\nError recieved : : Expected!\r\n"},
                      BadHeader{"PROCEDURE F(a: ARRAY)",
                                "Interpreter Error on line 1 offset 21\r\nError recieved : Unknown Type\r\n"},
                      BadHeader{"PROCEDURE F(a: TEXT)",
                                "Interpreter Error on line 1 offset 20\r\nError recieved : Unknown Type\r\n"},
                      BadHeader{"FUNCTION F: CHAR",
                                "Interpreter Error on line 1 offset 17\r\nError recieved : Unknown Type\r\n"},
                      BadHeader{
                          "FUNCTION F(a: REAL) REAL",
                          "Interpreter Error on line 1 offset 25\r\nError recieved : : Expected!\r\n"}));

}  // namespace
}  // namespace orlamek
