// The calling convention of built-in functions: value arguments stored by
// parameter type in the argument area, by-reference arguments pointing at
// the caller's variable, nested calls keeping the outer call's area, and a
// failing built-in reported. The built-ins here are test doubles entered
// straight into PRC and PRM.
#include <gtest/gtest.h>

#include <string>

#include "base/run_end.h"
#include "script_fixture.h"
#include "values/bounded_string.h"
#include "values/type_codes.h"

namespace orlamek {
namespace {

Real RealArg(Interpreter& in, int n) { return *static_cast<const Real*>(in.Slots.BuiltinArgs[n]); }

// PAIR(a, b) = a * 10 + b
void Pair(Interpreter& in) {
  in.Slots.RealResult = RealArg(in, 0) * Real::FromInt(10) + RealArg(in, 1);
  in.Slots.BuiltinOk = true;
}

// TAG(s, n): the STRING argument and the INTEGER argument as text
void Tag(Interpreter& in) {
  const auto& s = *static_cast<const BoundedString<255>*>(in.Slots.BuiltinArgs[0]);
  const auto n = *static_cast<const std::int16_t*>(in.Slots.BuiltinArgs[1]);
  in.Slots.StringResult = std::string(s.View()) + "#" + std::to_string(n);
  in.Slots.BuiltinOk = true;
}

// FILL(var s): s := 'filled'
void Fill(Interpreter& in) {
  *static_cast<BoundedString<255>*>(in.Slots.BuiltinArgs[0]) = std::string_view("filled");
  in.Slots.BuiltinOk = true;
}

void Refuse(Interpreter& in) { in.Slots.BuiltinOk = false; }

class BuiltinCallTest : public testing::ScriptFixture {
 protected:
  void Define(std::string_view name, int resultType, BuiltinHandler handler,
              std::initializer_list<std::pair<int, bool>> params) {
    RoutineRec& routine = *interpreter_.Routines.Rec;
    routine = RoutineRec{};
    routine.Name = name;
    routine.ResultType = static_cast<std::int16_t>(resultType);
    routine.RoutineKind = kBuiltinFunction;
    routine.ParamCount = static_cast<std::int16_t>(params.size());
    routine.Handler = handler;
    interpreter_.Routines.Store();
    std::uint8_t position = 0;
    for (const auto& [type, byRef] : params) {
      ParamRec& param = *interpreter_.Params.Rec;
      param = ParamRec{};
      param.Routine = name;
      param.Position = ++position;
      param.Name = "A";
      param.VarType = static_cast<std::int16_t>(type);
      param.ByRef = byRef ? 1 : 0;
      interpreter_.Params.Store();
    }
  }

  // Runs MAIN of `body` with the doubles defined; answers the exit code.
  int Run(const std::string& body) {
    Load("PROCEDURE MAIN\n" + body + "\nENDPROC\n");
    Define("PAIR", vtReal, &Pair, {{vtReal, false}, {vtReal, false}});
    Define("TAG", vtString, &Tag, {{vtString, false}, {vtInteger, false}});
    Define("FILL", vtNone, &Fill, {{vtString, true}});
    Define("REFUSE", vtReal, &Refuse, {{vtReal, false}});
    try {
      interpreter_.RunRoutine("MAIN");
    } catch (const RunEnd& end) {
      return end.ExitCode;
    }
    return 0;
  }
  // The second line of the error report.
  std::string Message() const {
    const std::string text = out_.str();
    const std::size_t start = text.find("Error recieved : ");
    return start == std::string::npos ? "" : text.substr(start + 17, text.find('\r', start) - start - 17);
  }
};

TEST_F(BuiltinCallTest, ValueArgumentsArriveInTheirParametersTypes) {
  ASSERT_EQ(Run("WRITE(TAG('ab' + 'c', 7.9))"), 0);
  EXPECT_EQ(out_.str(), "abc#7");
}

TEST_F(BuiltinCallTest, NestedCallLeavesTheOuterArgumentsInPlace) {
  ASSERT_EQ(Run("WRITE(PAIR(1, PAIR(2, 3)) + PAIR(PAIR(4, 5), 6))"), 0);
  EXPECT_EQ(out_.str(), " 4.8900000000E+02");  // 33 + 456
}

TEST_F(BuiltinCallTest, ByReferenceArgumentIsTheVariableItself) {
  ASSERT_EQ(Run("GLOBAL S : STRING = 'x' ENDVAR FILL(S) WRITE(S)"), 0);
  EXPECT_EQ(out_.str(), "filled");
}

TEST_F(BuiltinCallTest, ArgumentFailures) {
  struct Case {
    const char* Body;
    const char* Message;
  };
  const Case cases[] = {
      {"FILL('x')", "Varaible Expected"},
      {"GLOBAL N : INTEGER ENDVAR FILL(N)", "Variable Type Mismatch"},
      {"WRITE(REFUSE(1))", "Function Execution Failed"},
      {"WRITE(PAIR(1 2 3))", ") Expected!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Body);
    out_.str("");
    ASSERT_EQ(Run(c.Body), kStopScriptError);
    EXPECT_EQ(Message(), c.Message);
  }
}

}  // namespace
}  // namespace orlamek
