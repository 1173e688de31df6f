// The statement executor: the statement loop, routine entry and end, and the
// position stack. There is no program counter besides the scan position: a
// call, a loop or a return moves LineNo and Column and scanning goes on there.
#include <string>

#include "base/run_end.h"
#include "core/interpreter.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "core/statements.h"

namespace orlamek {

Interpreter::NestingGuard::NestingGuard(Interpreter& interpreter) : Owner(interpreter) {
  if (++Owner.Nesting > Owner.MaxNesting) RuntimeStop(kStopTooDeep);
}

void Interpreter::RunRoutine(std::string_view name) {
  if (!Routines.FindRoutine(UpperCase(name)))
    ReportError(msg::kProcedurePrefix + std::string(name) + msg::kNotDefinedSuffix);
  std::unique_ptr<CallFrame> frame = NewFrame();
  frame->Link = std::move(Frame);
  frame->ResultType = Routines.Rec->ResultType;
  frame->Name = name;
  frame->BlockLevel = BlockLevel + 1;
  Frame = std::move(frame);
  Depth = 0;
  LoopLevel = 0;
  JumpTo(Routines.Rec->LineNo, Routines.Rec->Column);
  ParseHeader();
  JumpTo(Routines.Rec->LineNo, Routines.Rec->Column);
  ErrorFlag = false;
  ExecuteBlock(TokenSet{});
}

// The statement loop: one statement per pass until a token of
// `terminators`, tkEnd or tkError.
//
// A call statement and an IF statement end on a token of their own (the
// called routine's tkENDPROC, the IF's ENDIF) that must not end this block,
// so after them the terminators are not tested. A CONTINUE or the end of a
// routine may leave blocks early (UnwindTo): every block above the target
// ends at once, and the target block takes over from there.
void Interpreter::ExecuteBlock(const TokenSet& terminators) {
  NestingGuard guard(*this);
  BlockScope block(*this);
  for (;;) {
    PollStopSignal();
    const int statement = RunStatement();
    if (statement == tkEnd || statement == tkError) return;
    if (Unwinding()) {
      if (BlockLevel > UnwindLevel) return;
      UnwindLevel = kNoUnwind;
    } else if (statement == tkIF || statement == tkRoutineName) {
      continue;
    }
    if (terminators.Contains(Token) || Token == tkEnd || Token == tkError) return;
  }
}

int Interpreter::RunStatement() {
  if (InstalledRunner != nullptr) return InstalledRunner->RunStatement();
  return LiteralStatement();
}

// Dispatches on the statement's first token, one case per row of the
// statement list; tkEnd and tkError are no statement: the block ends.
int Interpreter::LiteralStatement() {
  NextToken();
  if (StepBudget != 0 && ++Steps > StepBudget) RuntimeStop(kStopStepBudget);
  const int statement = Token;
  switch (statement) {
    case tkEnd:
    case tkError: break;
#define ORLAMEK_TEXT_CASE(token, handler) \
  case token:                             \
    handler();                            \
    break;
#define ORLAMEK_BOTH_CASE(token, handler, form, plain) ORLAMEK_TEXT_CASE(token, handler)
      ORLAMEK_STATEMENTS(ORLAMEK_TEXT_CASE, ORLAMEK_BOTH_CASE)
#undef ORLAMEK_BOTH_CASE
#undef ORLAMEK_TEXT_CASE
    default: IllegalStatement();
  }
  return statement;
}

// Inside function F, "F :=" assigns F's result; F anywhere else is a call.
// The look-ahead classifies the word after F, so F's own record is put back
// before the call reads it.
void Interpreter::RoutineStatement() {
  if (TokenText == Frame->Name.View()) {
    const RoutineRec routine = *Routines.Rec;
    const TokenCode next = PeekToken();
    *Routines.Rec = routine;
    if (next == tkAssign) {
      NextToken();
      StoreResult();
      return;
    }
  }
  CallRoutine();
  NoteDroppedResult();
}

// A call's frame, with an empty table of locals. Frames of ended calls are
// kept and used again, so that a call in steady state allocates no frame.
std::unique_ptr<CallFrame> Interpreter::NewFrame() {
  if (SpareFrames.empty()) {
    auto frame = std::make_unique<CallFrame>();
    frame->Locals = std::make_unique<LocalTable>("LCL");
    return frame;
  }
  std::unique_ptr<CallFrame> frame = std::move(SpareFrames.back());
  SpareFrames.pop_back();
  return frame;
}

void Interpreter::EndRoutine() {
  std::unique_ptr<CallFrame> frame = std::move(Frame);
  const auto level = static_cast<std::int16_t>(Depth);
  // Every local and parameter, in the table's key order.
  const RecordIndex<LocalRec>& locals = frame->Locals->Index();
  for (int i = 0; i < locals.Count(); ++i) {
    Vars->Rec->Level = level;
    Vars->Rec->Name = locals.At(i).Name;
    Vars->FindAndDelete([this](const VarRec& var) { ReleaseVariable(var); });
  }
  while (LoopLevel > frame->LoopBase) LeaveLoop();  // the loops the routine left running
  UnwindTo(frame->BlockLevel);
  Frame = std::move(frame->Link);
  frame->Locals->Recycle();
  frame->Locals->Reset();
  frame->Locals->RefreshCount();
  *frame->Locals->Rec = LocalRec{};
  frame->LoopBase = 0;
  frame->BlockLevel = 0;
  frame->Records.clear();
  SpareFrames.push_back(std::move(frame));
  --Depth;
  if (Depth < 0) {
    Token = tkEnd;
    return;
  }
  PopPos();
  --Depth;
  Token = tkENDPROC;
}

void Interpreter::PushPos() {
  if (PosTop == PosStack.size()) PosStack.emplace_back();
  SavePosition(PosStack[PosTop++]);
}

void Interpreter::PopPos() {
  if (PosTop == 0) ReportError(msg::kUnbalancedPushPop);
  RestorePosition(PosStack[--PosTop]);
}

void Interpreter::IllegalStatement() {
  if (!Conventions.UnixForm) Out << "\r\n";
  ReportError(msg::kIllegalStatement + std::to_string(LineNo) + msg::kIllegalStatementOffset +
              std::to_string(Column));
}

}  // namespace orlamek
