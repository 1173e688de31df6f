// The scanner on a table of source fragments: each fragment and the tokens
// (code and text) it must give, then the classification of words by the
// tables, the end of the script and the look-ahead's restoring of position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/run_end.h"
#include "script_fixture.h"

namespace orlamek {
namespace {

// The scanner leaves TokenText alone for operators and punctuation, so Text then repeats the last
// word, number or string. For "x := 5" the tkAssign row expects "X", the word before it.
struct Expected {
  TokenCode Code;
  std::string Text;  // TokenText after the token
};

// Name becomes part of the generated test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct ScanCase {
  const char* Name;
  // A std::string and not a char pointer, because a fragment may contain NUL bytes: the last case
  // passes its length of 5 explicitly to keep them.
  std::string Source;
  std::vector<Expected> Tokens;  // then tkEnd
};

// Words end at blanks but run through operators and braces: "a+b" is the single word A+B, while "a
// + b" gives three tokens. Numbers do stop at an operator, so "1+x" gives 1, plus and X. Where a
// fragment opens with operators the expected text is empty, since the test clears TokenText before
// the first token.
const std::vector<ScanCase> kScanCases = {
    {"assignment_with_blanks", "x := 5", {{tkIdent, "X"}, {tkAssign, "X"}, {tkIntegerLit, "5"}}},
    {"assignment_without_blanks", "x:=5", {{tkIdent, "X"}, {tkAssign, "X"}, {tkIntegerLit, "5"}}},
    {"operator_inside_word", "a+b", {{tkIdent, "A+B"}}},
    {"operator_between_blanks", "a + b", {{tkIdent, "A"}, {tkPlus, "A"}, {tkIdent, "B"}}},
    {"number_then_operator", "1+x", {{tkIntegerLit, "1"}, {tkPlus, "1"}, {tkIdent, "X"}}},
    {"real_with_signed_exponent", "2.5E-3", {{tkRealLit, "2.5E-3"}}},
    {"sign_anywhere_after_exponent", "1E5+3", {{tkRealLit, "1E5+3"}}},
    {"second_sign_ends_number", "1e+5-3", {{tkRealLit, "1e+5"}, {tkMinus, "1e+5"}, {tkIntegerLit, "3"}}},
    {"point_without_fraction", "5. x", {{tkRealLit, "5."}, {tkIdent, "X"}}},
    {"digits_then_word", "12ab", {{tkIntegerLit, "12"}, {tkIdent, "AB"}}},
    {"word_starting_with_point", ".5", {{tkIdent, ".5"}}},
    {"doubled_apostrophe", "'It''s'", {{tkStringLit, "It's"}}},
    {"other_quote_inside", "\"don't\" 'say \"hi\"'", {{tkStringLit, "don't"}, {tkStringLit, "say \"hi\""}}},
    {"empty_string", "''", {{tkStringLit, ""}}},
    {"remark_at_line_end", "x { remark }\ny", {{tkIdent, "X"}, {tkIdent, "Y"}}},
    {"remark_across_lines", "{ one\ntwo\n\nthree } z {}{x}", {{tkIdent, "Z"}}},
    {"remarks_do_not_nest", "{ { inner } x } y", {{tkIdent, "X"}, {tkIdent, "}"}, {tkIdent, "Y"}}},
    {"brace_inside_word", "x{y}", {{tkIdent, "X{Y}"}}},
    {"blank_and_empty_lines", "\n \t \n\nw", {{tkIdent, "W"}}},
    {"parenthesis_keeps_text",
     "f(1)",
     {{tkIdent, "F"}, {tkLParen, "F"}, {tkIntegerLit, "1"}, {tkRParen, "1"}}},
    {"comparisons",
     "<> <= >= < > = : ;",
     {{tkNotEqual, ""},
      {tkLessEqual, ""},
      {tkGreaterEqual, ""},
      {tkLess, ""},
      {tkGreater, ""},
      {tkEqual, ""},
      {tkColon, ""},
      {tkSemicolon, ""}}},
    {"single_characters",
     ", ( ) [ ] * / % - +",
     {{tkComma, ""},
      {tkLParen, ""},
      {tkRParen, ""},
      {tkLBracket, ""},
      {tkRBracket, ""},
      {tkStar, ""},
      {tkSlash, ""},
      {tkPercent, ""},
      {tkMinus, ""},
      {tkPlus, ""}}},
    {"meaningless_pairs",
     "== =< => >> >< << :< :>",
     {{tkOperatorPair, ""},
      {tkOperatorPair, ""},
      {tkOperatorPair, ""},
      {tkOperatorPair, ""},
      {tkOperatorPair, ""},
      {tkOperatorPair, ""},
      {tkOperatorPair, ""},
      {tkOperatorPair, ""}}},
    {"keywords_any_case",
     "if Else endproc ENDFUNC EndRoutine wend EndWhile var",
     {{tkIF, "IF"},
      {tkELSE, "ELSE"},
      {tkENDPROC, "ENDPROC"},
      {tkENDPROC, "ENDFUNC"},
      {tkENDPROC, "ENDROUTINE"},
      {tkWEND, "WEND"},
      {tkWEND, "ENDWHILE"},
      {tkLOCAL, "VAR"}}},
    {"only_a_to_z_upper_cased", "straße", {{tkIdent, "STRAßE"}}},
    {"character_255_starts_next_word", "ab\xff", {{tkIdent, "AB"}, {tkIdent, "\xff"}}},
    {"character_255_alone", "\xff", {{tkIdent, "\xff"}}},
    {"nul_bytes_are_word_characters",
     std::string("a\0b c", 5),
     {{tkIdent, std::string("A\0B", 3)}, {tkIdent, "C"}}},
};

class ScanTest : public testing::ScriptFixture, public ::testing::WithParamInterface<ScanCase> {};

// Runs one row of the table. A scanner that gives too few tokens fails inside the loop, and one
// that gives too many fails at the tkEnd check after it.
TEST_P(ScanTest, GivesTokensThenEnd) {
  const ScanCase& scan = GetParam();
  Load(scan.Source);
  StartScan();
  // Without this, a fragment that starts with an operator would show whatever text was there
  // before, since operators do not set TokenText.
  interpreter_.TokenText.clear();
  for (const Expected& expected : scan.Tokens) {
    interpreter_.NextToken();
    EXPECT_EQ(interpreter_.Token, expected.Code) << "token text " << interpreter_.TokenText;
    EXPECT_EQ(interpreter_.TokenText, expected.Text);
  }
  interpreter_.NextToken();
  EXPECT_EQ(interpreter_.Token, tkEnd);
}

// The generator names each test after its row in place of the default index, so inserting a row
// does not rename the others.
INSTANTIATE_TEST_SUITE_P(Fragments, ScanTest, ::testing::ValuesIn(kScanCases),
                         [](const ::testing::TestParamInfo<ScanCase>& scan) {
                           return std::string(scan.param.Name);
                         });

class ScannerTest : public testing::ScriptFixture {
 protected:
  // Fills the table's working record and stores it. The record is reset first, so no field of an
  // earlier StoreVar leaks into this one. Level -1 makes a global, and 0 or more is the call depth
  // that owns a local.
  void StoreVar(std::int16_t level, std::string_view name, std::int16_t type) {
    VarRec& rec = *interpreter_.Vars->Rec;
    rec = VarRec{};
    rec.Level = level;
    rec.Name = name;
    rec.VarType = type;
    interpreter_.Vars->Store();
  }
  // Same pattern as StoreVar. The other fields keep their defaults, as classification here needs
  // only the name.
  void StoreRoutine(std::string_view name) {
    RoutineRec& rec = *interpreter_.Routines.Rec;
    rec = RoutineRec{};
    rec.Name = name;
    interpreter_.Routines.Store();
  }
  TokenCode Scan() {
    interpreter_.NextToken();
    return static_cast<TokenCode>(interpreter_.Token);
  }
};

// STR is stored both as a routine and as a global, and X both as a global and as a local of depth
// 0, so each result shows which table wins. The differing VarType values tell which record was
// found, because the scan leaves the table's Rec on the match.
TEST_F(ScannerTest, ClassifiesKeywordThenRoutineThenLocalThenGlobal) {
  Load("str x x y Str z");
  StoreRoutine("STR");
  StoreVar(-1, "STR", 5);
  StoreVar(-1, "X", 8);
  StoreVar(0, "X", 9);
  StoreVar(-1, "Y", 10);
  StartScan();
  // Locals are matched against Depth, so it must be set before the first word is classified. At
  // depth 0 the first X finds type 9, and at depth 1 the second X falls back to the global of type
  // 8.
  interpreter_.Depth = 0;
  EXPECT_EQ(Scan(), tkRoutineName);
  EXPECT_EQ(interpreter_.Routines.Rec->Name.View(), "STR");
  EXPECT_EQ(Scan(), tkLocalVar);
  EXPECT_EQ(interpreter_.Vars->Rec->VarType, 9);
  interpreter_.Depth = 1;  // a call one deeper no longer sees the local of depth 0
  EXPECT_EQ(Scan(), tkGlobalVar);
  EXPECT_EQ(interpreter_.Vars->Rec->VarType, 8);
  EXPECT_EQ(Scan(), tkGlobalVar);
  EXPECT_EQ(interpreter_.Vars->Rec->VarType, 10);
  EXPECT_EQ(Scan(), tkRoutineName);
  // The word z is in no table, so it stays a plain identifier.
  EXPECT_EQ(Scan(), tkIdent);
}

// The word has 35 characters and the stored name 30. The lookup compares only the first 30 and
// succeeds, while TokenText keeps all 35 for messages.
TEST_F(ScannerTest, NamesAreSignificantToThirtyCharacters) {
  const std::string thirty(30, 'N');
  Load(thirty + "EXTRA");
  StoreVar(-1, thirty, 5);
  StartScan();
  EXPECT_EQ(Scan(), tkGlobalVar);
  EXPECT_EQ(interpreter_.TokenText, thirty + "EXTRA");
}

TEST_F(ScannerTest, EndIsDeliveredAgainAndLineNoStaysPastTheLastLine) {
  Load("a\nb\n");
  StartScan();
  Scan();
  Scan();
  for (int i = 0; i < 70000; ++i) ASSERT_EQ(Scan(), tkEnd);
  EXPECT_EQ(interpreter_.LineNo, 3u);
  EXPECT_EQ(interpreter_.LineCount, 2u);
}

// The look-ahead has to cross a remark and two line breaks to reach "second", so line number,
// column and line text all change and must be put back. Column 6 is the position just after the
// five letters of "first".
TEST_F(ScannerTest, PeekTokenRestoresPositionTokenAndText) {
  Load("first\n  { remark }\n  second third");
  StartScan();
  Scan();
  EXPECT_EQ(interpreter_.PeekToken(), tkIdent);
  EXPECT_EQ(interpreter_.Token, tkIdent);
  EXPECT_EQ(interpreter_.TokenText, "FIRST");
  EXPECT_EQ(interpreter_.LineNo, 1u);
  EXPECT_EQ(interpreter_.Column, 6);
  EXPECT_EQ(interpreter_.LineText, "first");
  Scan();
  EXPECT_EQ(interpreter_.TokenText, "SECOND");
  EXPECT_EQ(interpreter_.LineNo, 3u);
  // The look-ahead must leave nothing on the stack of saved positions.
  EXPECT_EQ(interpreter_.PosTop, 0u);
}

// Nothing has been pushed, so the pop ends the run with a RunEnd. It is caught by hand because the
// exit code is checked as well as the type. No token has been read yet, hence offset 1 in the
// message.
TEST_F(ScannerTest, UnbalancedPopIsReported) {
  Load("x");
  StartScan();
  try {
    interpreter_.PopPos();
    FAIL() << "PopPos on an empty stack must end the run";
  } catch (const RunEnd& end) {
    EXPECT_EQ(end.ExitCode, 100);
  }
  EXPECT_EQ(
      out_.str(),
      "Interpreter Error on line 1 offset 1\r\nError recieved : Internal : Unbalanced Push/Pop Pos\r\n");
}

TEST_F(ScannerTest, ExpectReportsTheExpectedText) {
  Load("x ;");
  StartScan();
  EXPECT_TRUE(interpreter_.Expect(tkIdent, "name"));
  // Expect reads the next token itself, here the semicolon, and a mismatch ends the run instead of
  // returning false. The offset of 4 is the column after that token, which stands in column 3.
  EXPECT_THROW(interpreter_.Expect(tkRParen, ")"), RunEnd);
  EXPECT_EQ(out_.str(), "Interpreter Error on line 1 offset 4\r\nError recieved : ) Expected!\r\n");
}

}  // namespace
}  // namespace orlamek
