// Routine calls, function results and RETURN. Every call, of any kind,
// holds an argument area for as long as it is in progress. A script routine's
// arguments are all evaluated in the caller's scope before the call's frame
// and parameter variables exist; its body then runs one level deeper in a
// statement block of its own, and results travel through the result slots.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/run_end.h"
#include "core/interpreter.h"
#include "core/messages.h"
#include "values/type_codes.h"

namespace orlamek {

// call -> name [ "(" argument { [ "," ] argument } ")" ]
void Interpreter::CallRoutine() {
  NestingGuard guard(*this);  // calls nest through arguments of every type
  PushArgArea();
  MakeHeaderKnown();
  const RoutineRec routine = *Routines.Rec;
  if (routine.ParamCount != 0) Expect(tkLParen, "(");
  switch (routine.RoutineKind) {
    case kScriptRoutine: CallScriptRoutine(routine); break;
    case kBuiltinFunction: CallBuiltin(routine); break;
    default: ExecSysProc(); break;  // reads its own arguments
  }
  if (routine.RoutineKind != kScriptRoutine && routine.ParamCount != 0) Expect(tkRParen, ")");
  // The caller finds the result slot by the routine's result type here,
  // whatever records the body made current.
  *Routines.Rec = routine;
  PopArgArea();
}

void Interpreter::CallScriptRoutine(const RoutineRec& routine) {
  std::vector<BoundArgument> arguments;
  arguments.reserve(static_cast<std::size_t>(std::max<int>(routine.ParamCount, 0)));
  for (int position = 1; position <= routine.ParamCount; ++position) {
    if (!Params.FindParam(routine.Name.View(), static_cast<std::uint8_t>(position)))
      ReportError(msg::kTypeMismatch);
    const ParamRec param = *Params.Rec;
    arguments.push_back(BoundArgument{param.Name, OwnedStorage(param.VarType)});
    EvalInto(arguments.back().Storage);
    if (PeekToken() == tkComma) NextToken();  // commas between arguments are optional
  }
  if (routine.ParamCount > 0) Expect(tkRParen, ")");
  EnterScriptRoutine(routine, arguments);
}

// The arguments are evaluated and the scan stands just after the call.
void Interpreter::EnterScriptRoutine(const RoutineRec& routine, std::vector<BoundArgument>& arguments) {
  std::unique_ptr<CallFrame> frame = NewFrame();
  frame->Link = std::move(Frame);
  frame->ResultType = routine.ResultType;
  frame->Name = routine.Name.View();
  frame->LoopBase = LoopLevel;
  frame->BlockLevel = BlockLevel + 1;  // the body's block
  Frame = std::move(frame);
  const CallFrame* const caller = Frame->Link.get();
  // A variable's level is 16 bits: a deeper call could reach its callers'.
  if (Depth + 1 > kMaxCallDepth) RuntimeStop(kStopTooDeep);
  const auto level = static_cast<std::int16_t>(Depth + 1);
  for (BoundArgument& argument : arguments) BindParameter(level, argument.Name, argument.Storage);

  ++Depth;
  const int callToken = Token;
  PushPos();
  JumpTo(routine.LineNo, routine.Column);
  static const TokenSet kRoutineEnd{tkENDPROC};
  ExecuteBlock(kRoutineEnd);
  // A body that runs into the end of the text returns as if its end word
  // stood there.
  if (Frame.get() != caller) EndRoutine();
  UnwindLevel = kNoUnwind;
  // The call statement ends on its own token: the one before the body ran,
  // never the callee's tkENDPROC.
  Token = callToken;
}

// A parameter variable takes over the argument's storage. Two parameters of
// one name are one variable: the later one replaces the earlier.
void Interpreter::BindParameter(std::int16_t level, const BoundedString<30>& name, OwnedStorage& storage) {
  VarRec& rec = *Vars->Rec;
  rec = VarRec{};
  rec.Level = level;
  rec.Name = name;
  rec.VarType = static_cast<std::int16_t>(storage.Kind());
  rec.Value = storage.Get();
  VarRec replaced{};
  bool replaces = false;
  VarRec& stored =
      Vars->Store(&replaces, &replaced);  // may stop with 214: the storage stays owned until stored
  storage.Release();
  Frame->Records.push_back(&stored);
  if (replaces) ReleaseVariable(replaced);
  Frame->Locals->StoreLocal(name.View());
}

void Interpreter::CallBuiltin(const RoutineRec& routine) {
  const std::size_t area = ArgTop - 1;
  std::vector<OwnedStorage> values;  // the value arguments, released after the handler
  values.reserve(static_cast<std::size_t>(std::max<int>(routine.ParamCount, 0)));
  for (int position = 1; position <= routine.ParamCount; ++position) {
    if (!Params.FindParam(routine.Name.View(), static_cast<std::uint8_t>(position)))
      ReportError(msg::kTypeMismatch);
    const ParamRec param = *Params.Rec;
    void* entry = nullptr;
    if (param.ByRef != 0) {
      const TokenCode next = PeekToken();
      if (!IsVariableToken(next)) ReportError(msg::kVaraibleExpected);
      NextToken();
      // The built-in reads and writes the variable's own storage in the
      // parameter's type, so only a variable of exactly that type will do.
      if (Vars->Rec->VarType != param.VarType) ReportError(msg::kVariableTypeMismatch);
      entry = param.VarType == vtPChar ? ByReferenceEntry(*Vars->Lookup(*Vars->Rec)) : Vars->Rec->Value;
    } else {
      values.emplace_back(param.VarType);
      EvalInto(values.back());
      entry = values.back().Get();
    }
    if (position <= ArgArea::kEntries) ArgStack[area].Args[static_cast<std::size_t>(position - 1)] = entry;
    if (PeekToken() == tkComma) NextToken();
  }
  const bool succeeded = RunBuiltinHandler(routine, area);
  values.clear();
  if (!succeeded) ReportError(msg::kFunctionExecutionFailed);
}

bool Interpreter::RunBuiltinHandler(const RoutineRec& routine, std::size_t area) {
  Slots.BuiltinArgs = ArgStack[area].Args.data();
  Slots.BuiltinOk = false;
  if (routine.Handler != nullptr) {
    routine.Handler(*this);
  } else if (routine.HostRoutine != 0) {
    RunHostRoutine(routine);
    PollStopSignal();
  }
  return Slots.BuiltinOk;
}

void Interpreter::RunHostRoutine(const RoutineRec&) {}  // an interpreter without a host has none

void Interpreter::StoreResult() {
  const int type = Frame->ResultType;
  if (IsNumericType(type))
    StoreNumberResult(EvalNumeric());
  else if (IsStringType(type))
    StoreStringResult(type, EvalString());
  else if (type == vtBoolean)
    StoreBoolResult(EvalCondition());
  // A procedure has no result: nothing is read.
}

void Interpreter::StoreNumberResult(Real value) {
  StoreNumber(Frame->ResultType, Slots.NumberSlot(Frame->ResultType), value);
}

void Interpreter::StoreStringResult(int type, FreshString value) {
  if (type == vtString)
    Slots.StringResult = value.View();
  else
    Slots.PCharResult = std::move(value);  // the string it held is released
}

void Interpreter::StoreBoolResult(bool value) { Slots.BoolResult = value; }

// RETURN [ expression ]: whatever follows a procedure's RETURN is never read.
void Interpreter::ReturnStatement() {
  StoreResult();
  EndRoutine();
}

}  // namespace orlamek
