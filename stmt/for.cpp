// FOR/ENDFOR loops and CONTINUE. The limit and step are evaluated once, by
// the head, and kept in the loop record with the control variable's level
// and name; the variable itself is looked up afresh at every test and step,
// so the body may change it like any other variable. Integer control
// variables keep the truncated sum of value and step.
#include "core/interpreter.h"
#include "core/messages.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {

namespace {

const TokenSet kRepeatOpen{tkREPEAT};
const TokenSet kUntil{tkUNTIL};

}  // namespace

// for -> FOR variable ":=" start ( TO | DOWNTO ) limit [ STEP step ] body ENDFOR
void Interpreter::ForStatement() {
  const TokenCode next = PeekToken();
  if (!IsVariableToken(next)) ReportError(msg::kVariableExpected);
  if (!IsNumericType(Vars->Rec->VarType)) ReportError(msg::kTypeMismatch);
  NextToken();
  const std::int16_t level = Vars->Rec->Level;
  const BoundedString<30> name = Vars->Rec->Name;
  Expect(tkAssign, ":=");
  NumberLoop();
  const Real start = EvalNumeric();
  Vars->FindVar(level, name.View());
  StoreNumber(Vars->Rec->VarType, Vars->Rec->Value, start);
  NextToken();
  if (Token != tkTO && Token != tkDOWNTO) ReportError(msg::kToDowntoExpected);
  Real step = Real::FromInt(Token == tkTO ? 1 : -1);
  const Real limit = EvalNumeric();
  if (PeekToken() == tkSTEP) {
    NextToken();
    step = EvalNumeric();
  }
  OpenForLoop(level, name, limit, step);
}

void Interpreter::OpenForLoop(std::int16_t level, const BoundedString<30>& name, Real limit, Real step) {
  StoreForLoop(level, name, limit, step);
  ForTest();
}

void Interpreter::StoreForLoop(std::int16_t level, const BoundedString<30>& name, Real limit, Real step) {
  EnterLoop(tkFOR);
  Loops.Rec->Limit = limit;
  Loops.Rec->Step = step;
  Loops.Rec->VarName = name;
  Loops.Rec->VarLevel = level;
  Loops.Store();
}

VarRec& Interpreter::ControlVariable() {
  // The variable outlives its loop: both belong to the same call.
  if (!Vars->FindVar(Loops.Rec->VarLevel, Loops.Rec->VarName.View())) ReportError(msg::kVariableExpected);
  return *Vars->Rec;
}

// A positive step runs the body while the variable is at most the limit;
// a negative or zero step while it is at least the limit.
void Interpreter::ForTest() {
  Loops.FindLoop(static_cast<std::int16_t>(LoopLevel));
  const Real limit = Loops.Rec->Limit;
  const Real step = Loops.Rec->Step;
  const VarRec& control = ControlVariable();
  const Real value = ReadNumber(control.VarType, control.Value);
  ForOutcome(ForGoesOn(value < limit ? -1 : limit < value ? 1 : 0, step));
}

bool Interpreter::ForGoesOn(int order, Real step) { return step > Real{} ? order <= 0 : order >= 0; }

void Interpreter::ForOutcome(bool goesOn) {
  if (goesOn) return;
  ExitLoop(tkFOR, tkENDFOR, msg::kEndForExpected);
}

void Interpreter::ForStep() {
  Loops.FindLoop(static_cast<std::int16_t>(LoopLevel));
  const Real step = Loops.Rec->Step;
  const VarRec& control = ControlVariable();
  StoreNumber(control.VarType, control.Value, ReadNumber(control.VarType, control.Value) + step);
}

void Interpreter::EndforStatement() {
  if (!FindActiveLoop() || Loops.Rec->Kind != tkFOR) ReportError(msg::kLastWasNotFor);
  RecordLoopExit();
  const std::uint16_t line = Loops.Rec->LineNo;
  const std::uint16_t column = Loops.Rec->Column;
  ForStep();
  JumpTo(line, column);
  ForTest();
}

// The next pass of the innermost loop: its test runs again (after the step,
// for FOR), and every IF statement begun inside the loop ends at once.
void Interpreter::ContinueStatement() {
  if (!FindActiveLoop()) ReportError(msg::kContinueWithoutLoop);
  const LoopRec loop = *Loops.Rec;
  switch (loop.Kind) {
    case tkWHILE:
      JumpTo(loop.LineNo, loop.Column);
      WhileTest();
      break;
    case tkFOR:
      ForStep();
      JumpTo(loop.LineNo, loop.Column);
      ForTest();
      break;
    default:  // REPEAT: the rest of the body is passed over up to its UNTIL
      SkipBlock(kUntil, kRepeatOpen, kUntil);
      if (Token == tkUNTIL) UntilStatement();
      break;
  }
  UnwindTo(loop.BlockLevel);
}

}  // namespace orlamek
