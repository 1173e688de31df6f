// Statement execution for compiled forms: what each kind of the statement
// list does, through the same operations its text handler calls (stores,
// output, loop heads and tests, calls, the end of a routine). What a form
// assumes beyond its names is checked before it has any effect.
#include "core/statements.h"

#include "compile/body_steps.h"
#include "compile/executor.h"
#include "values/type_codes.h"

namespace orlamek::compiled {

bool Executor::StatementHolds(const Fragment& f) const {
  if (In.NestingLevel() + f.MaxLevel > In.MaxNesting) return false;
  if (In.StepBudget != 0 && In.Steps + 1 > In.StepBudget) return false;
  switch (f.Kind) {
    case tkWEND: return In.FindActiveLoop() && In.Loops.Rec->Kind == tkWHILE;
    case tkENDFOR: return In.FindActiveLoop() && In.Loops.Rec->Kind == tkFOR;
    case tkUNTIL: return In.FindActiveLoop() && In.Loops.Rec->Kind == tkREPEAT;
    case tkRETURN: return In.Frame->ResultType == f.ResultType;
    case tkLOCAL: return false;  // never a statement's form: DeclareLocals runs it
    case tkRoutineName:
      return f.Form != RoutineForm::kResult ||
             (f.Word == In.Frame->Name.View() && In.Frame->ResultType == f.ResultType);
    default: return true;
  }
}

bool Executor::RunStatement(CompiledStatement& s) {
  if (s.Code.Kind == tkLOCAL) return DeclareLocals(s);
  return StatementHolds(s.Code) && Names.WithVars(s, [this](const Activation& a) {
    if (In.StepBudget != 0) ++In.Steps;
    Run(a);
  });
}

[[gnu::always_inline]] inline bool Executor::RunEmpty(const Activation&) { return true; }

[[gnu::always_inline]] inline bool Executor::RunAssignment(const Activation& a) {
  const Fragment& f = a.F();
  if (!f.RegCode.empty() && Eval.RunProgram(a) != kRegBail) return true;
  VarRec& target = a.Var(f.Target);
  const int type = target.VarType;
  const Node& expr = f.Nodes[static_cast<std::size_t>(f.Expr)];
  // StoreNumeric's work, with the integer program run straight, where no
  // register program has tried the same integers already
  if (f.RegCode.empty() && expr.Code >= 0 && type != vtReal) {
    const std::int64_t value = Eval.RunIntCode(a, expr.Code);
    if (value != kNotExact && Fits32(value)) {
      StoreIntegerBits(type, target.Value, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
      return true;
    }
  }
  if (IsNumericType(type)) {
    Eval.StoreNum(type, target.Value, Eval.Numeric(a, f.Expr), f.StoreAt);
  } else if (IsStringType(type)) {
    if (type == vtString && expr.Kind == Op::kStrCall) {
      // a STRING from one call: straight from the result slot
      const int result = f.Calls[static_cast<std::size_t>(expr.A)].Routine.ResultType;
      if (result == vtString || result == vtPChar) {
        Eval.RunCall(a, expr.A);
        StoreString(target.Value, Eval.UpToZero(In.Slots.StringView(result)));
        return true;
      }
    }
    Evaluator::Buffer value(Eval);
    Eval.Text(a, f.Expr, value.Get());
    if (type == vtString) {
      StoreString(target.Value, value.Get());
    } else {
      *In.Vars->Rec = target;
      In.StorePChar(FreshString(value.Get()));
    }
  } else {
    StoreTruth(target.Value, Eval.Condition(a, f.Expr));
  }
  return true;
}

[[gnu::always_inline]] inline bool Executor::RunWrite(const Activation& a) {
  const Fragment& f = a.F();
  TextFile* const target = f.File >= 0 ? static_cast<TextFile*>(a.Var(f.File).Value) : nullptr;
  for (const Fragment::Item& item : f.Items) {
    if (item.Numeric) {
      char text[Real::kFormattedWidth];
      Real::OfDouble(Eval.Numeric(a, item.Expr)).Format(text);
      In.WriteText(target, std::string_view(text, sizeof text));
    } else {
      Evaluator::Buffer text(Eval);
      Eval.Text(a, item.Expr, text.Get());
      In.WriteText(target, text.Get());
    }
  }
  if (f.NewLine) In.WriteText(target, In.LineEnd);
  return true;
}

[[gnu::always_inline]] inline bool Executor::RunWriteln(const Activation& a) { return RunWrite(a); }

[[gnu::always_inline]] inline bool Executor::RunRead(const Activation& a) {
  const Fragment& f = a.F();
  TextFile* const file = f.File >= 0 ? static_cast<TextFile*>(a.Var(f.File).Value) : nullptr;
  *In.Vars->Rec = a.Var(f.Target);
  SetPos(In, f.StoreAt);
  In.ReadValue(file, f.NewLine);
  return true;
}

[[gnu::always_inline]] inline bool Executor::RunReadln(const Activation& a) { return RunRead(a); }

[[gnu::always_inline]] inline bool Executor::RunRoutineStatement(const Activation& a) {
  const Fragment& f = a.F();
  switch (f.Form) {
    case RoutineForm::kCall:
      if (!f.RegCode.empty())
        Eval.RunProgram(a);  // its arguments in registers: it never gives up
      else
        Eval.RunCall(a, f.CallIndex);
      return true;
    case RoutineForm::kIncrement:
    case RoutineForm::kDecrement: {
      const Real amount = f.Expr >= 0 ? Real::OfDouble(Eval.Numeric(a, f.Expr)) : Real::FromInt(1);
      SetPos(In, f.StoreAt);
      In.AddToVariable(a.Var(f.Target), f.Form == RoutineForm::kIncrement ? amount : -amount);
      return true;
    }
    case RoutineForm::kResult: StoreResult(a); return false;
  }
  return true;
}

[[gnu::always_inline]] inline bool Executor::RunIf(const Activation& a) {
  const bool holds = Eval.Test(a);
  JumpOnto(In, a.F().End, a.F().EndToken);
  In.RunIfParts(holds);
  return false;
}

[[gnu::always_inline]] inline bool Executor::RunWhile(const Activation& a) {
  Jump(In, a.F().LoopHead);
  In.OpenLoop(tkWHILE);
  const bool holds = Eval.Test(a);
  JumpOnto(In, a.F().End, a.F().EndToken);
  In.WhileOutcome(holds);
  return false;
}

[[gnu::always_inline]] inline bool Executor::RunWend(const Activation& a) {
  JumpOnto(In, a.F().End, tkWEND);
  In.RecordLoopExit();
  const Pos head{In.Loops.Rec->LineNo, In.Loops.Rec->Column};
  Jump(In, head);
  if (RunWhileLoop(a.S, head) || TryWhileCondition(head)) return false;
  // The condition has no compiled form yet (its WHILE ran once, from its
  // text): it is compiled here and kept once its text has run.
  std::unique_ptr<CompiledStatement> condition = Compile.WhileCondition();
  In.WhileTest();
  if (condition != nullptr) Cache.Keep(std::move(condition));
  return false;
}

[[gnu::always_inline]] inline bool Executor::RunFor(const Activation& a) {
  const Fragment& f = a.F();
  VarRec& control = a.Var(f.Target);
  In.NumberLoop();
  Eval.StoreNum(control.VarType, control.Value, Eval.Numeric(a, f.Expr), f.StoreAt);
  const Real limit = Real::OfDouble(Eval.Numeric(a, f.Limit));
  const Real step =
      f.Step >= 0 ? Real::OfDouble(Eval.Numeric(a, f.Step)) : Real::FromInt(f.Downward ? -1 : 1);
  JumpOnto(In, f.End, f.EndToken);
  In.OpenForLoop(control.Level, control.Name, limit, step);
  return false;
}

[[gnu::always_inline]] inline bool Executor::RunEndfor(const Activation& a) {
  JumpOnto(In, a.F().End, tkENDFOR);
  In.RecordLoopExit();
  const Pos head{In.Loops.Rec->LineNo, In.Loops.Rec->Column};
  VarRec* const control = Names.ControlVariable(a.S);
  if (control == nullptr) {  // the text reports what is wrong
    In.ForStep();
    Jump(In, head);
    In.ForTest();
    return false;
  }
  if (StepAndTest(a.F(), *control, head)) RunForLoop(a.S, *control, head);
  return false;
}

[[gnu::always_inline]] inline bool Executor::RunRepeat(const Activation& a) {
  JumpOnto(In, a.F().End, tkREPEAT);
  In.OpenLoop(tkREPEAT);
  return false;
}

[[gnu::always_inline]] inline bool Executor::RunUntil(const Activation& a) {
  const bool holds = Eval.Test(a);
  JumpOnto(In, a.F().End, a.F().EndToken);
  In.UntilOutcome(holds);
  if (!holds && !a.F().CallsRoutines) RunRepeatLoop(a);
  return false;
}

[[gnu::always_inline]] inline void Executor::StoreResult(const Activation& a, bool settle) {
  const Fragment& f = a.F();
  const int type = f.ResultType;
  if (IsNumericType(type)) {
    // from its register program, unless that gave it up
    if (f.RegCode.empty() || Eval.RunProgram(a) == kRegBail)
      Eval.StoreNumeric(a, type, In.Slots.NumberSlot(type), f.Expr, f.End);
  } else if (IsStringType(type)) {
    Evaluator::Buffer value(Eval);
    Eval.Text(a, f.Expr, value.Get());
    In.StoreStringResult(type, FreshString(value.Get()));
  } else if (IsBooleanType(type)) {
    In.StoreBoolResult(Eval.Condition(a, f.Expr));
  }
  if (settle) JumpOnto(In, f.End, f.EndToken);
}

void Executor::StoreRoutineResult(const Activation& a) { StoreResult(a, false); }

[[gnu::always_inline]] inline bool Executor::RunReturn(const Activation& a) {
  StoreResult(a);
  In.EndRoutine();
  return false;
}

[[gnu::always_inline]] inline bool Executor::RunEndRoutine(const Activation& a) {
  JumpOnto(In, a.F().End, tkENDPROC);
  In.EndRoutine();
  return false;
}

// A LOCAL block run where the text runs it: each entry's variable stored
// into VAR and the routine's locals as the text stores it, its initial
// value worked out first, a full table stopping where the text's store
// stops. Left to the text: a name declared at the level already (the text
// reports it), a value that calls a script routine (which could declare
// names of its own), names a variable an earlier entry declares (compiled
// before that existed), or is of a type a value is not stored here for.
bool Executor::DeclareLocals(CompiledStatement& s) {
  const Fragment& f = s.Code;
  if (In.NestingLevel() + f.MaxLevel > In.MaxNesting) return false;
  if (In.StepBudget != 0 && In.Steps + 1 > In.StepBudget) return false;
  for (const Call& call : f.Calls)
    if (call.Routine.RoutineKind == kScriptRoutine) return false;
  const std::size_t named = f.Refs.size() - f.Declared.size();  // the values' references come first
  constexpr std::size_t kRoom = 32;
  VarRec* vars[kRoom];
  if (f.Refs.size() > kRoom) return false;
  for (std::size_t i = 0; i < named; ++i) {
    for (const Fragment::Declaration& entry : f.Declared)
      if (f.Refs[i].Name == entry.Name) return false;
    vars[i] = Names.Find(s, i);
    if (vars[i] == nullptr) return false;
  }
  const auto level = static_cast<std::int16_t>(In.Depth);
  for (const Fragment::Declaration& entry : f.Declared) {
    if (entry.Expr >= 0 && !StoredInPlace(entry.Type)) return false;
    if (In.Vars->FindVar(level, entry.Name)) return false;
  }
  if (In.StepBudget != 0) ++In.Steps;
  const Activation a{s, vars, In.NestingLevel()};
  for (const Fragment::Declaration& entry : f.Declared) {
    VarRec declared{};
    declared.Level = level;
    declared.Name = entry.Name;
    declared.VarType = static_cast<std::int16_t>(entry.Type);
    OwnedStorage storage(entry.Type);
    if (entry.Expr >= 0) StoreInitialValue(a, entry, storage.Get());
    SetPos(In, entry.Expr >= 0 ? entry.ValueEnd : entry.TypeEnd);
    In.StoreDeclared(declared, storage, level);
  }
  JumpOnto(In, f.End, f.EndToken);
  return true;
}

// An initial value into the storage of its variable (StoredInPlace), as
// the text stores it.
void Executor::StoreInitialValue(const Activation& a, const Fragment::Declaration& entry, void* value) {
  if (IsNumericType(entry.Type)) {
    Eval.StoreNumeric(a, entry.Type, value, entry.Expr, entry.ValueEnd);
  } else if (entry.Type == vtBoolean) {
    StoreTruth(value, Eval.Condition(a, entry.Expr));
  } else {
    Evaluator::Buffer text(Eval);
    Eval.Text(a, entry.Expr, text.Get());
    StoreString(value, text.Get());
  }
}

// A routine body's LOCAL block, its locals in the call's frame and cleared
// already: the initial values, each stored as its entry is reached, as the
// text stores them (none can name the entry's own variable or a later one).
void Executor::RunDeclarations(const Activation& a) {
  for (const Fragment::Declaration& entry : a.F().Declared)
    if (entry.Expr >= 0) StoreInitialValue(a, entry, a.Var(entry.Ref).Value);
}

// The statement kinds' operations are inlined here, where each has its one
// call: a compiled statement costs one dispatch, as the text's does.
void Executor::Run(const Activation& a, bool settle) {
  bool plain = false;
  switch (a.F().Kind) {
#define ORLAMEK_TEXT_RUN(token, handler)
#define ORLAMEK_BOTH_RUN(token, handler, form, isPlain) \
  case token: plain = Run##form(a); break;
    ORLAMEK_STATEMENTS(ORLAMEK_TEXT_RUN, ORLAMEK_BOTH_RUN)
#undef ORLAMEK_BOTH_RUN
#undef ORLAMEK_TEXT_RUN
    case tkLOCAL: RunDeclarations(a); break;
    default: break;
  }
  if (plain && settle) JumpOnto(In, a.F().End, a.F().EndToken);
}

}  // namespace orlamek::compiled
