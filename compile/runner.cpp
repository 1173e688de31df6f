// Runs compiled statements. Every effect goes through the operations the
// text readers use (stores, the Real arithmetic and its stops, calls,
// built-in handlers, loop records, file output); what is done here instead
// is only what reading the text did: finding names, converting literals,
// looking ahead. Integers below 2^40 in magnitude are worked out as integers,
// which gives the Real arithmetic's own results; anything else is Real.
#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "compile/compiled_code.h"
#include "core/interpreter.h"
#include "core/messages.h"
#include "expr/relations.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {

using compiled::Fragment;
using compiled::Node;
using compiled::Num;
using compiled::Op;
using compiled::Pos;

namespace {

constexpr std::int64_t kLimit = Real::kExactIntegerLimit;

bool Exact(std::int64_t value) { return value > -kLimit && value < kLimit; }

bool Fits32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// The integer operations on integers below 2^40: the exact result when it is
// one too (so the Real operation gives it), else kNotExact. The remainder is
// kNotExact where the Real evaluation would truncate or stop.
constexpr std::int64_t kNot = compiled::kNotExact;

std::int64_t ExactOrNot(std::int64_t result) { return Exact(result) ? result : kNot; }
std::int64_t ExactSum(std::int64_t x, std::int64_t y) { return ExactOrNot(x + y); }
std::int64_t ExactDifference(std::int64_t x, std::int64_t y) { return ExactOrNot(x - y); }
std::int64_t ExactProduct(std::int64_t x, std::int64_t y) {
  std::int64_t product = 0;
  return __builtin_mul_overflow(x, y, &product) ? kNot : ExactOrNot(product);
}
std::int64_t ExactRemainder(std::int64_t x, std::int64_t y) {
  if (!Fits32(x) || !Fits32(y) || y == 0) return kNot;
  return y == -1 ? 0 : x % y;
}

int Order(const Num& x, const Num& y) {
  if (x.IsInt && y.IsInt) return x.Bits < y.Bits ? -1 : y.Bits < x.Bits ? 1 : 0;
  const Real a = x.ToReal();
  const Real b = y.ToReal();
  return a < b ? -1 : b < a ? 1 : 0;
}

Num AsNum(Real value) {
  std::int64_t whole = 0;
  return value.ToExactInteger(whole) ? Num::OfInt(whole) : Num::OfReal(value);
}

Num ReadNum(const VarRec& var) {
  if (var.VarType == vtReal) return Num::OfReal(*static_cast<const Real*>(var.Value));
  return Num::OfInt(ReadInteger(var.VarType, var.Value));
}

// The characters of a string value up to its first zero byte, as every
// string operand is read.
std::string_view CutAtZero(std::string_view text) {
  const std::size_t end = text.find('\0');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace

CompiledCode::CompiledCode(Interpreter& interpreter) : In(interpreter) {}

// Only a STRING read from input can hold a zero byte (every other string
// value is cut at its first), so until one has, nothing needs cutting.
std::string_view CompiledCode::UpToZero(std::string_view text) const {
  return In.ZeroInStrings ? CutAtZero(text) : text;
}

CompiledCode::~CompiledCode() = default;

CompiledCode::Buffer::Buffer(CompiledCode& code)
    : Owner(code), Text([&code]() -> std::string& {
        if (code.BufferTop == code.Buffers.size()) code.Buffers.push_back(std::make_unique<std::string>());
        std::string& text = *code.Buffers[code.BufferTop++];
        text.clear();
        return text;
      }()) {}

CompiledCode::LineEntry& CompiledCode::EntryFor(std::uint32_t line) {
  if (line >= Lines.size()) Lines.resize(std::max<std::size_t>(line + 1, In.LineCount + 2u));
  std::unique_ptr<LineEntry>& entry = Lines[line];
  if (entry == nullptr) entry = std::make_unique<LineEntry>();
  return *entry;
}

CompiledCode::Slot& CompiledCode::SlotAt(std::uint32_t line, std::uint16_t column) {
  std::vector<Slot>& slots = EntryFor(line).Slots;
  for (Slot& slot : slots)
    if (slot.Column == column) return slot;
  slots.push_back(Slot{column});
  return slots.back();
}

void CompiledCode::SetPos(Pos at) {
  In.LineNo = at.Line;
  In.Column = at.Column;
}

void CompiledCode::Jump(Pos at) { In.JumpTo(at.Line, at.Column); }

// The form at a position: the one that followed the last statement there,
// else the slot's.
Fragment* CompiledCode::FindCode(std::uint32_t line, std::uint16_t column) {
  Fragment* const previous = Previous;
  if (previous != nullptr && previous->Follow != nullptr && previous->FollowPos.Line == line &&
      previous->FollowPos.Column == column)
    return previous->Follow;
  Fragment* const code = SlotAt(line, column).Code;
  if (previous != nullptr) {
    previous->FollowPos = Pos{line, column};
    previous->Follow = code;
  }
  return code;
}

// WEND finds a WHILE loop's condition by the loop's head.
void CompiledCode::KeepCondition(Fragment* condition) {
  LineEntry& entry = EntryFor(condition->Head.Line);
  entry.Condition = condition;
  entry.ConditionColumn = condition->Head.Column;
}

int CompiledCode::RunStatement() {
  const std::uint32_t line = In.LineNo;
  const std::uint16_t column = In.Column;
  if (line == 0 || line > In.LineCount) {
    Previous = nullptr;
    return In.LiteralStatement();
  }
  // The first token's code of a form that ran, or -1 when it did not hold.
  const auto ran = [this](Fragment& code) {
    Previous = &code;
    if (!RunFragment(code)) return -1;
    ++CompiledRuns;
    return code.Kind >= compiled::kResultStatement ? int{tkRoutineName} : code.Kind;
  };
  Fragment* const code = FindCode(line, column);
  if (code != nullptr) {
    if (const int statement = ran(*code); statement >= 0) return statement;
    // A form that no longer holds may have been replaced by a newer one.
    Fragment* const current = SlotAt(line, column).Code;
    if (current != code && current != nullptr) {
      code->Follow = nullptr;
      if (const int statement = ran(*current); statement >= 0) return statement;
    }
  }
  Previous = nullptr;
  ++TextRuns;
  std::unique_ptr<Fragment> fresh;
  Slot& slot = SlotAt(line, column);
  // A statement is compiled the second time it runs from its text, so that
  // what runs once costs no compilation, and the routines it calls have had
  // their headers read. A statement that calls a routine may run again
  // before it ends: the innermost run that ends first keeps its form.
  const bool seen = slot.Seen;
  slot.Seen = true;
  if (seen && slot.Attempts < kMaxAttempts && slot.Pending < kMaxPending) {
    fresh = Compile();
    if (fresh == nullptr) ++slot.Attempts;
  }
  if (fresh != nullptr) ++slot.Pending;
  const int statement = In.LiteralStatement();
  if (fresh != nullptr) {
    // The text ran without an error or a stop: its compiled form is kept.
    fresh->Start = Pos{line, column};
    Slot& done = SlotAt(line, column);
    --done.Pending;
    if (done.Code != nullptr) ++done.Attempts;  // a form that did not hold is replaced
    done.Code = fresh.get();
    if (fresh->Kind == tkWHILE) KeepCondition(fresh.get());
    All.push_back(std::move(fresh));
  }
  return statement;
}

// The running call's local or parameter of that name: its frame lists them,
// and a long list is searched in VAR instead.
VarRec* CompiledCode::LocalOfThisCall(const BoundedString<30>& name) {
  const std::vector<VarRec*>& records = In.Frame->Records;
  constexpr std::size_t kListed = 32;
  if (records.size() > kListed) {
    VarRec key{};
    key.Level = static_cast<std::int16_t>(In.Depth);
    key.Name = name;
    return In.Vars->Lookup(key);
  }
  for (VarRec* record : records)
    if (record->Name == name) return record;
  return nullptr;
}

VarRec* const* CompiledCode::Resolve(Fragment& f, VarRec** scratch) {
  const std::size_t count = f.Refs.size();
  if (count == 0) return &NoVars;  // never none: none means a name no longer holds
  if (scratch == nullptr) scratch = f.Resolved.data();
  const std::uint64_t changes = In.Vars->Index().Changes();
  const bool cached = f.ResolvedChanges == changes && f.ResolvedDepth == In.Depth;
  if (f.Active == 0) {
    if (cached) return f.Resolved.data();
    f.ResolvedChanges = ~std::uint64_t{0};
    scratch = f.Resolved.data();
  } else if (cached) {
    for (std::size_t i = 0; i < count; ++i) scratch[i] = f.Resolved[i];
    return scratch;
  }
  for (std::size_t i = 0; i < count; ++i) {
    compiled::VarRef& ref = f.Refs[i];
    VarRec* found = LocalOfThisCall(ref.Name);
    if (!ref.Local) {
      if (found != nullptr) return nullptr;  // a local of that name now hides the global
      if (ref.Global == nullptr) {
        VarRec key{};
        key.Level = -1;
        key.Name = ref.Name;
        ref.Global = In.Vars->Lookup(key);
      }
      found = ref.Global;
    }
    if (found == nullptr || found->VarType != ref.Type) return nullptr;
    scratch[i] = found;
  }
  if (f.Active == 0) {
    f.ResolvedChanges = changes;
    f.ResolvedDepth = In.Depth;
  }
  return scratch;
}

// Resolves the fragment's variables and runs `body` on them; false, with
// nothing done, when a name no longer classifies as compiled. The last
// resolution is used again while VAR is unchanged, unless the fragment is
// already running (a routine it called runs it again): then each run has
// its own.
template <class Body>
bool CompiledCode::WithVars(Fragment& f, Body body) {
  VarRec* const* vars = f.Resolved.data();
  constexpr std::size_t kLocal = 16;
  VarRec* local[kLocal];
  std::unique_ptr<VarRec*[]> large;
  if (f.Active != 0 || f.ResolvedChanges != In.Vars->Index().Changes() || f.ResolvedDepth != In.Depth) {
    VarRec** scratch = local;
    if (f.Refs.size() > kLocal && f.Active != 0) {
      large = std::make_unique<VarRec*[]>(f.Refs.size());
      scratch = large.get();
    }
    vars = Resolve(f, scratch);
    if (vars == nullptr) return false;
  }
  ++f.Active;
  body(Activation{f, vars, In.Nesting});
  --f.Active;
  return true;
}

// What a statement assumes beyond its names; checked before anything is done.
bool CompiledCode::StatementHolds(const Fragment& f) {
  if (In.Nesting + f.MaxLevel > In.MaxNesting) return false;
  if (In.StepBudget != 0 && In.Steps + 1 > In.StepBudget) return false;
  switch (f.Kind) {
    case tkWEND: return In.FindActiveLoop() && In.Loops.Rec->Kind == tkWHILE;
    case tkENDFOR: return In.FindActiveLoop() && In.Loops.Rec->Kind == tkFOR;
    case tkUNTIL: return In.FindActiveLoop() && In.Loops.Rec->Kind == tkREPEAT;
    case tkRETURN: return In.Frame->ResultType == f.ResultType;
    case compiled::kResultStatement:
      return f.Word == In.Frame->Name.View() && In.Frame->ResultType == f.ResultType;
    default: return true;
  }
}

bool CompiledCode::RunFragment(Fragment& f) {
  return StatementHolds(f) && WithVars(f, [this](const Activation& a) {
           if (In.StepBudget != 0) ++In.Steps;
           Run(a);
         });
}

// The compiled condition of the WHILE loop whose head is there, when the
// nesting guards its text passes stay within their bound.
Fragment* CompiledCode::WhileCondition(Pos head) const {
  const LineEntry* const entry = Entry(head.Line);
  if (entry == nullptr || entry->Condition == nullptr || entry->ConditionColumn != head.Column)
    return nullptr;
  Fragment* const w = entry->Condition;
  return In.Nesting + w->MaxLevel > In.MaxNesting ? nullptr : w;
}

bool CompiledCode::TryWhileCondition(Pos head) {
  Fragment* const w = WhileCondition(head);
  if (w == nullptr) return false;
  return WithVars(*w, [this](const Activation& a) {
    const bool holds = Condition(a, a.F.Expr);
    Jump(a.F.End);
    In.Token = a.F.EndToken;
    In.WhileOutcome(holds);
  });
}

VarRec* CompiledCode::ControlVariable(Fragment& f) {
  const LoopRec& loop = *In.Loops.Rec;
  VarRec* control = nullptr;
  if (loop.VarLevel == In.Depth) {
    control = LocalOfThisCall(loop.VarName);
  } else {
    VarRec key{};
    key.Level = loop.VarLevel;
    key.Name = loop.VarName;
    if (loop.VarLevel != -1) {
      control = In.Vars->Lookup(key);
    } else {
      // A global never moves once it exists: it is looked up until found.
      if (f.Control == nullptr || !(f.Control->Name == loop.VarName)) f.Control = In.Vars->Lookup(key);
      control = f.Control;
    }
  }
  if (control != nullptr && !IsNumericType(control->VarType)) return nullptr;
  return control;
}

// `settle`: leave the scan where the statement's text ends. Inside a loop
// run by the compiled code nothing reads the scan between statements (a
// stop sets its own position first), so only the loop's end settles it.
void CompiledCode::Run(const Activation& a, bool settle) {
  Fragment& f = a.F;
  switch (f.Kind) {
    case tkSemicolon:
    case tkELSE:
    case tkENDIF: break;
    case tkLocalVar:
    case tkGlobalVar: {
      VarRec& target = Var(a, f.Target);
      const int type = target.VarType;
      const Node& expr = f.Nodes[static_cast<std::size_t>(f.Expr)];
      if (expr.Code >= 0 && type != vtReal) {
        // an integer into an integer variable: as StoreNumber stores it
        const std::int64_t value = RunIntCode(a, expr.Code);
        if (value != kNot && Fits32(value)) {
          StoreIntegerBits(type, target.Value, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
          break;
        }
      }
      if (IsNumericType(type)) {
        const Num value = Numeric(a, f.Expr);
        StoreNum(type, target.Value, value, f.Head);
      } else if (IsStringType(type)) {
        if (type == vtString && expr.Kind == Op::kStrCall) {
          // a STRING from one call: straight from the result slot
          compiled::Call& call = f.Calls[static_cast<std::size_t>(expr.A)];
          const int result = call.Routine.ResultType;
          if (result == vtString || result == vtPChar) {
            RunCall(a, call);
            StoreString(target.Value, UpToZero(In.Slots.StringView(result)));
            break;
          }
        }
        Buffer value(*this);
        Text(a, f.Expr, value.Get());
        if (type == vtString) {
          StoreString(target.Value, value.Get());
        } else {
          *In.Vars->Rec = target;
          In.StorePChar(FreshString(value.Get()));
        }
      } else {
        const bool value = Condition(a, f.Expr);
        StoreTruth(target.Value, value);
      }
      break;
    }
    case tkWRITE:
    case tkWRITELN: {
      TextFile* const target = f.File >= 0 ? static_cast<TextFile*>(Var(a, f.File).Value) : nullptr;
      for (const Fragment::Item& item : f.Items) {
        if (item.Numeric) {
          char text[Real::kFormattedWidth];
          Numeric(a, item.Expr).ToReal().Format(text);
          In.WriteText(target, std::string_view(text, sizeof text));
        } else {
          Buffer text(*this);
          Text(a, item.Expr, text.Get());
          In.WriteText(target, text.Get());
        }
      }
      if (f.Flag) In.WriteText(target, In.LineEnd);
      break;
    }
    case tkIF: {
      const bool holds = Condition(a, f.Expr);
      Jump(f.End);
      In.Token = f.EndToken;
      In.RunIfParts(holds);
      return;
    }
    case tkWHILE: {
      ++In.LoopLevel;
      Jump(f.Head);
      In.EnterLoop(tkWHILE);
      In.Loops.Store();
      const bool holds = Condition(a, f.Expr);
      Jump(f.End);
      In.Token = f.EndToken;
      In.WhileOutcome(holds);
      return;
    }
    case tkWEND: {
      Jump(f.End);
      In.Token = tkWEND;
      In.RecordLoopExit();
      const Pos head{In.Loops.Rec->LineNo, In.Loops.Rec->Column};
      Jump(head);
      if (RunWhileLoop(f, head) || TryWhileCondition(head)) return;
      // The condition has no compiled form yet (its WHILE ran once, from
      // its text): it is compiled here and kept once its text has run.
      std::unique_ptr<Fragment> condition = Compile(true);
      In.WhileTest();
      if (condition != nullptr) {
        condition->Start = head;
        KeepCondition(condition.get());
        All.push_back(std::move(condition));
      }
      return;
    }
    case tkFOR: {
      VarRec& control = Var(a, f.Target);
      ++In.LoopLevel;
      const Num start = Numeric(a, f.Expr);
      StoreNum(control.VarType, control.Value, start, f.Head);
      const Real limit = Numeric(a, f.Limit).ToReal();
      const Real step = f.Step >= 0 ? Numeric(a, f.Step).ToReal() : Real::FromInt(f.Flag ? -1 : 1);
      Jump(f.End);
      In.Token = f.EndToken;
      In.EnterLoop(tkFOR);
      In.Loops.Rec->Limit = limit;
      In.Loops.Rec->Step = step;
      In.Loops.Rec->VarName = control.Name;
      In.Loops.Rec->VarLevel = control.Level;
      In.Loops.Store();
      In.ForTest();
      return;
    }
    case tkENDFOR: {
      Jump(f.End);
      In.Token = tkENDFOR;
      In.RecordLoopExit();
      const Pos head{In.Loops.Rec->LineNo, In.Loops.Rec->Column};
      VarRec* const control = ControlVariable(f);
      if (control == nullptr) {  // the text reports what is wrong
        In.ForStep();
        Jump(head);
        In.ForTest();
        return;
      }
      if (StepAndTest(f, *control, head)) RunForLoop(f, *control, head);
      return;
    }
    case tkREPEAT:
      ++In.LoopLevel;
      Jump(f.End);
      In.Token = tkREPEAT;
      In.EnterLoop(tkREPEAT);
      In.Loops.Store();
      return;
    case tkUNTIL: {
      const bool holds = Condition(a, f.Expr);
      Jump(f.End);
      In.Token = f.EndToken;
      In.UntilOutcome(holds);
      if (!holds && !f.CallsRoutines) RunRepeatLoop(a);
      return;
    }
    case tkREAD:
    case tkREADLN: {
      TextFile* const file = f.File >= 0 ? static_cast<TextFile*>(Var(a, f.File).Value) : nullptr;
      *In.Vars->Rec = Var(a, f.Target);
      SetPos(f.Head);
      In.ReadValue(file, f.Flag);
      break;
    }
    case tkRoutineName: RunCall(a, f.Calls[static_cast<std::size_t>(f.CallIndex)]); break;
    case compiled::kIncDecStatement: {
      const Real amount = f.Expr >= 0 ? Numeric(a, f.Expr).ToReal() : Real::FromInt(1);
      SetPos(f.Head);
      In.AddToVariable(Var(a, f.Target), f.Flag ? amount : -amount);
      break;
    }
    case tkRETURN:
    case compiled::kResultStatement: {
      const int type = f.ResultType;
      if (IsNumericType(type)) {
        const Num value = Numeric(a, f.Expr);
        StoreNum(type, In.Slots.NumberSlot(type), value, f.End);
      } else if (IsStringType(type)) {
        Buffer value(*this);
        Text(a, f.Expr, value.Get());
        In.StoreStringResult(FreshString(value.Get()));
      } else if (IsBooleanType(type)) {
        In.StoreBoolResult(Condition(a, f.Expr));
      }
      Jump(f.End);
      In.Token = f.EndToken;
      if (f.Kind == tkRETURN) In.EndRoutine();
      return;
    }
    case tkENDPROC:
      Jump(f.End);
      In.Token = tkENDPROC;
      In.EndRoutine();
      return;
    default: break;
  }
  if (!settle) return;
  Jump(f.End);
  In.Token = f.EndToken;
}

// ENDFOR's step and test, the scan at the loop's head after them: whether
// the body runs again; if not, the loop has been left.
bool CompiledCode::StepAndTest(const Fragment& f, VarRec& control, Pos head) {
  const Real step = In.Loops.Rec->Step;
  const Num value = ReadNum(control);
  const Num increment = AsNum(step);
  const std::int64_t sum = value.IsInt && increment.IsInt ? ExactSum(value.Bits, increment.Bits) : kNot;
  const Num next = sum != kNot ? Num::OfInt(sum) : Num::OfReal(value.ToReal() + step);
  StoreNum(control.VarType, control.Value, next, f.End);
  Jump(head);
  const bool goesOn = Interpreter::ForGoesOn(Order(ReadNum(control), AsNum(In.Loops.Rec->Limit)), step);
  In.ForOutcome(goesOn);
  return goesOn;
}

namespace {

bool Same(Pos a, Pos b) { return a.Line == b.Line && a.Column == b.Column; }

compiled::BodyStep Step(compiled::BodyStep::StepKind kind, Fragment* statement, int depth) {
  compiled::BodyStep step;
  step.Kind = kind;
  step.F = statement;
  step.Depth = depth;
  return step;
}

compiled::BodyStep SkipStep(int depth, Pos to, int token) {
  compiled::BodyStep step = Step(compiled::BodyStep::kSkip, nullptr, depth);
  step.To = to;
  step.Token = token;
  return step;
}

// The sets IF passes over text with.
const TokenSet kIfOpens{tkIF};
const TokenSet kEndIfOnly{tkENDIF};
const TokenSet kElseOrEndIf{tkELSE, tkENDIF};

}  // namespace

Fragment* CompiledCode::FormAt(Pos at) const {
  const LineEntry* const entry = Entry(at.Line);
  if (entry == nullptr) return nullptr;
  for (const Slot& slot : entry->Slots)
    if (slot.Column == at.Column) return slot.Code;
  return nullptr;
}

const CompiledCode::Skip* CompiledCode::SkipAt(Pos at, const TokenSet& stop, const TokenSet& open,
                                               const TokenSet& close) const {
  const LineEntry* const entry = Entry(at.Line);
  if (entry == nullptr) return nullptr;
  for (const Skip& skip : entry->Skips)
    if (skip.Column == at.Column && skip.Stop == stop && skip.Open == open && skip.Close == close)
      return &skip;
  return nullptr;
}

// The statements from `at` on as steps: Simple ones, and IF statements whose
// parts are made of them, as far as the loop end (`end`) or, inside an IF
// part, up to its ELSE or ENDIF statement (`stop` receives which).
bool CompiledCode::BodySteps(Pos& at, const Fragment* end, int depth, std::vector<compiled::BodyStep>& steps,
                             int& stop) {
  using compiled::BodyStep;
  for (;;) {
    if (steps.size() > kMaxBody) return false;
    if (end != nullptr && Same(at, end->Start)) return true;
    Fragment* const statement = FormAt(at);
    if (statement == nullptr) return false;
    if (end == nullptr && (statement->Kind == tkELSE || statement->Kind == tkENDIF)) {
      steps.push_back(Step(BodyStep::kRun, statement, depth));
      at = statement->End;
      stop = statement->Kind;
      return true;
    }
    if (statement->Simple) {
      steps.push_back(Step(BodyStep::kRun, statement, depth));
      at = statement->End;
      continue;
    }
    if (statement->Kind != tkIF || statement->CallsRoutines || depth >= kMaxIfDepth) return false;
    // IF: the condition; the part it chose; past the other to after ENDIF.
    const std::size_t test = steps.size();
    steps.push_back(Step(BodyStep::kIf, statement, depth));
    Pos then = statement->End;
    int thenStop = 0;
    if (!BodySteps(then, nullptr, depth + 1, steps, thenStop)) return false;
    Pos join = then;
    if (thenStop == tkELSE) {
      const Skip* const rest = SkipAt(then, kEndIfOnly, kIfOpens, kEndIfOnly);
      if (rest == nullptr || rest->EndToken != tkENDIF) return false;
      steps.push_back(SkipStep(depth, rest->End, rest->EndToken));
      join = rest->End;
    }
    const std::size_t leave = steps.size();
    steps.push_back(Step(BodyStep::kGoto, nullptr, depth));
    steps[test].Target = static_cast<std::int32_t>(steps.size());
    const Skip* const passed = SkipAt(statement->End, kElseOrEndIf, kIfOpens, kEndIfOnly);
    if (passed == nullptr) return false;
    steps.push_back(SkipStep(depth, passed->End, passed->EndToken));
    if (passed->EndToken == tkELSE) {
      Pos other = passed->End;
      int otherStop = 0;
      if (!BodySteps(other, nullptr, depth + 1, steps, otherStop) || otherStop != tkENDIF ||
          !Same(other, join))
        return false;
    } else if (passed->EndToken != tkENDIF || !Same(passed->End, join)) {
      return false;
    }
    steps[leave].Target = static_cast<std::int32_t>(steps.size());
    at = join;
  }
}

// The body of the loop that `end` closes, from `from` (just after its head),
// as steps; false while it is not (yet) made of Simple statements and IF
// statements of them, or an IF part has not been passed over yet.
bool CompiledCode::KnowBody(Fragment& end, Pos from) {
  if (end.BodyKnown) return true;
  if (++end.BodyPasses < end.BodyNextTry) return false;
  end.BodyNextTry = end.BodyPasses * 2;
  end.Body.clear();
  Pos at = from;
  int stop = 0;
  if (BodySteps(at, &end, 0, end.Body, stop)) {
    end.BodyKnown = true;
    end.BodyPlain = true;
    for (const compiled::BodyStep& step : end.Body)
      if (step.Kind != compiled::BodyStep::kRun) end.BodyPlain = false;
    return true;
  }
  end.Body.clear();
  return false;
}

// Resolves every body statement for a loop run inside the compiled code:
// none of them calls a routine or declares a name, so what they name stays
// resolved while the loop runs. False when one does not hold, or the text
// would reach the nesting guard's bound.
bool CompiledCode::ResolveBody(const Fragment& end, std::vector<VarRec* const*>& vars) {
  vars.assign(end.Body.size(), nullptr);
  for (std::size_t i = 0; i < end.Body.size(); ++i) {
    const compiled::BodyStep& step = end.Body[i];
    if (step.F == nullptr) continue;
    // an IF part is a statement block of its own, with its own guard
    if (step.F->Active != 0 || In.Nesting + step.Depth + step.F->MaxLevel > In.MaxNesting) return false;
    vars[i] = Resolve(*step.F, nullptr);
    if (vars[i] == nullptr) return false;
  }
  return true;
}

// Counts one statement against a host's step budget; past the budget the
// statement is read from its text, which ends the run there.
void CompiledCode::CountStep(const Fragment& statement) {
  if (In.StepBudget == 0) return;
  if (In.Steps + 1 > In.StepBudget) {
    Jump(statement.Start);
    In.LiteralStatement();
  }
  ++In.Steps;
}

// One pass over the body's steps, as the statement loops would run them.
void CompiledCode::RunBody(const Fragment& end, const std::vector<VarRec* const*>& vars) {
  using compiled::BodyStep;
  const std::size_t count = end.Body.size();
  if (end.BodyPlain && In.StepBudget == 0) {
    for (std::size_t pc = 0; pc < count; ++pc) Run(Activation{*end.Body[pc].F, vars[pc], In.Nesting}, false);
    CompiledRuns += count;
    return;
  }
  for (std::size_t pc = 0; pc < count;) {
    const BodyStep& step = end.Body[pc];
    switch (step.Kind) {
      case BodyStep::kRun:
        CountStep(*step.F);
        Run(Activation{*step.F, vars[pc], In.Nesting + step.Depth}, false);
        ++CompiledRuns;
        ++pc;
        break;
      case BodyStep::kIf: {
        CountStep(*step.F);
        const bool holds = Condition(Activation{*step.F, vars[pc], In.Nesting + step.Depth}, step.F->Expr);
        ++CompiledRuns;
        pc = holds ? pc + 1 : static_cast<std::size_t>(step.Target);
        break;
      }
      case BodyStep::kGoto: pc = static_cast<std::size_t>(step.Target); break;
      case BodyStep::kSkip:
        Jump(step.To);
        In.Token = step.Token;
        ++pc;
        break;
    }
  }
}

// After a compiled WEND: the passes of a WHILE loop whose condition calls no
// routine and whose body is made of steps run here, each pass with the
// WEND's own work (its loop record is there and its exit is recorded).
bool CompiledCode::RunWhileLoop(Fragment& end, Pos head) {
  Fragment* const w = WhileCondition(head);
  if (w == nullptr || w->CallsRoutines || w->Active != 0) return false;
  if (!KnowBody(end, w->End)) return false;
  std::vector<VarRec* const*> vars;
  if (!ResolveBody(end, vars)) return false;
  VarRec* const* conditionVars = Resolve(*w, nullptr);
  if (conditionVars == nullptr) return false;
  const Activation condition{*w, conditionVars, In.Nesting};
  for (;;) {
    const bool holds = Condition(condition, w->Expr);
    Jump(w->End);
    In.Token = w->EndToken;
    if (!holds) break;
    In.PollStopSignal();
    RunBody(end, vars);
    CountStep(end);
    ++CompiledRuns;
    Jump(head);
  }
  In.WhileOutcome(false);
  return true;
}

// After a compiled ENDFOR whose test let the body run again: the passes of
// a FOR loop whose body is made of steps run here.
void CompiledCode::RunForLoop(Fragment& end, VarRec& control, Pos head) {
  if (!KnowBody(end, head)) return;
  std::vector<VarRec* const*> vars;
  if (!ResolveBody(end, vars)) return;
  do {
    In.PollStopSignal();
    RunBody(end, vars);
    CountStep(end);
    ++CompiledRuns;
    Jump(end.End);
    In.Token = tkENDFOR;
  } while (StepAndTest(end, control, head));
}

// After a compiled UNTIL whose condition sent the scan back to the loop's
// head: the passes of a REPEAT loop whose body is made of steps run here.
void CompiledCode::RunRepeatLoop(const Activation& a) {
  Fragment& end = a.F;
  const Pos head{In.Loops.Rec->LineNo, In.Loops.Rec->Column};
  if (!KnowBody(end, head)) return;
  std::vector<VarRec* const*> vars;
  if (!ResolveBody(end, vars)) return;
  for (;;) {
    In.PollStopSignal();
    RunBody(end, vars);
    CountStep(end);
    ++CompiledRuns;
    const bool holds = Condition(a, end.Expr);
    Jump(end.End);
    In.Token = end.EndToken;
    In.UntilOutcome(holds);
    if (holds) return;
  }
}

void CompiledCode::StoreNum(int type, void* value, const Num& number, Pos at) {
  if (type == vtReal) {
    *static_cast<Real*>(value) = number.ToReal();
  } else if (number.IsInt && Fits32(number.Bits)) {
    StoreIntegerBits(type, value, static_cast<std::uint32_t>(static_cast<std::int32_t>(number.Bits)));
  } else {
    SetPos(at);
    StoreNumber(type, value, number.ToReal());  // the truncation and its stop
  }
}

namespace {

// A 32-bit truncation as Real::Trunc makes it, stop 207 included.
std::int32_t TruncOf(const Num& x) {
  if (x.IsInt && Fits32(x.Bits)) return static_cast<std::int32_t>(x.Bits);
  return x.ToReal().Trunc();
}

}  // namespace

// Runs an integer program: its value, or kNotExact as soon as a value is not
// an integer below 2^40 or an operation would stop.
std::int64_t CompiledCode::RunIntCode(const Activation& a, std::int32_t start) {
  using compiled::IntOp;
  std::int64_t stack[compiled::kIntStack];
  int top = -1;
  for (const compiled::IntInstruction* op = &a.F.IntCode[static_cast<std::size_t>(start)];; ++op) {
    switch (op->Kind) {
      case IntOp::kConst: stack[++top] = op->Value; continue;
      case IntOp::kLongVar: stack[++top] = LongOf(a, op->Ref); continue;
      case IntOp::kVar: stack[++top] = ReadInteger(op->Type, Var(a, op->Ref).Value); continue;
      case IntOp::kNeg: stack[top] = -stack[top]; continue;
      case IntOp::kEnd: return stack[0];
      case IntOp::kAdd:
        --top;
        stack[top] = ExactSum(stack[top], stack[top + 1]);
        break;
      case IntOp::kSub:
        --top;
        stack[top] = ExactDifference(stack[top], stack[top + 1]);
        break;
      case IntOp::kMul:
        --top;
        stack[top] = ExactProduct(stack[top], stack[top + 1]);
        break;
      case IntOp::kRem:
        --top;
        stack[top] = ExactRemainder(stack[top], stack[top + 1]);
        break;
      case IntOp::kAddConst: stack[top] = ExactSum(stack[top], op->Value); break;
      case IntOp::kSubConst: stack[top] = ExactDifference(stack[top], op->Value); break;
      case IntOp::kMulConst: stack[top] = ExactProduct(stack[top], op->Value); break;
      case IntOp::kRemConst: stack[top] = ExactRemainder(stack[top], op->Value); break;
      case IntOp::kAddLongVar: stack[top] = ExactSum(stack[top], LongOf(a, op->Ref)); break;
      case IntOp::kSubLongVar: stack[top] = ExactDifference(stack[top], LongOf(a, op->Ref)); break;
      case IntOp::kMulLongVar: stack[top] = ExactProduct(stack[top], LongOf(a, op->Ref)); break;
    }
    if (stack[top] == kNot) return kNot;
  }
}

// An IntOnly node worked out as an integer: a leaf read, a program run; an
// operation without a program (its program would need a deeper stack)
// answers kNotExact and is left to Numeric.
std::int64_t CompiledCode::IntOperand(const Activation& a, std::int32_t index) {
  const Node& n = a.F.Nodes[static_cast<std::size_t>(index)];
  if (n.Kind == Op::kNumConst) return n.Constant.Bits;
  if (n.Kind == Op::kNumVar) return ReadInteger(n.Type, Var(a, n.A).Value);
  return n.Code >= 0 ? RunIntCode(a, n.Code) : kNot;
}

Num CompiledCode::Numeric(const Activation& a, std::int32_t index) {
  const Node& n = a.F.Nodes[static_cast<std::size_t>(index)];
  if (n.Code >= 0) {
    const std::int64_t value = RunIntCode(a, n.Code);
    if (value != kNot) return Num::OfInt(value);
  }
  switch (n.Kind) {
    case Op::kNumConst: return n.Constant;
    case Op::kNumVar: return ReadNum(Var(a, n.A));
    case Op::kNeg: {
      const Num x = Numeric(a, n.A);
      return x.IsInt ? Num::OfInt(-x.Bits) : Num::OfReal(-x.AsReal());
    }
    case Op::kAdd:
    case Op::kSub: {
      const Num x = Numeric(a, n.A);
      const Num y = Numeric(a, n.B);
      if (x.IsInt && y.IsInt) {
        const std::int64_t sum =
            n.Kind == Op::kAdd ? ExactSum(x.Bits, y.Bits) : ExactDifference(x.Bits, y.Bits);
        if (sum != kNot) return Num::OfInt(sum);
      }
      SetPos(n.At);
      return Num::OfReal(n.Kind == Op::kAdd ? x.ToReal() + y.ToReal() : x.ToReal() - y.ToReal());
    }
    case Op::kMul: {
      const Num x = Numeric(a, n.A);
      const Num y = Numeric(a, n.B);
      const std::int64_t product = x.IsInt && y.IsInt ? ExactProduct(x.Bits, y.Bits) : kNot;
      if (product != kNot) return Num::OfInt(product);
      SetPos(n.At);
      return Num::OfReal(x.ToReal() * y.ToReal());
    }
    case Op::kDiv: {
      const Num x = Numeric(a, n.A);
      const Num y = Numeric(a, n.B);
      if (x.IsInt && y.IsInt && y.Bits != 0 && x.Bits % y.Bits == 0) return Num::OfInt(x.Bits / y.Bits);
      SetPos(n.At);
      return Num::OfReal(x.ToReal() / y.ToReal());
    }
    case Op::kRem: {
      const Num x = Numeric(a, n.A);
      const Num y = Numeric(a, n.B);
      SetPos(n.At);
      const std::int32_t dividend = TruncOf(x);
      const std::int32_t divisor = TruncOf(y);
      return Num::OfInt(Interpreter::IntegerRemainder(dividend, divisor));
    }
    case Op::kPow: {
      const Num x = Numeric(a, n.A);
      const Num y = Numeric(a, n.B);
      SetPos(n.At);
      return Num::OfReal(Interpreter::Power(x.ToReal(), y.ToReal()));
    }
    case Op::kNumCall: {
      compiled::Call& call = a.F.Calls[static_cast<std::size_t>(n.A)];
      RunCall(a, call);
      const int type = call.Routine.ResultType;
      if (type == vtReal) return Num::OfReal(In.Slots.RealResult);
      return Num::OfInt(ReadInteger(type, In.Slots.NumberSlot(type)));
    }
    default: return Num{};
  }
}

void CompiledCode::Text(const Activation& a, std::int32_t index, std::string& out) {
  const Node& n = a.F.Nodes[static_cast<std::size_t>(index)];
  switch (n.Kind) {
    case Op::kStrConst: out += n.Text; break;
    case Op::kStrVar: {
      const VarRec& var = Var(a, n.A);
      out += UpToZero(ReadString(var.VarType, var.Value));
      break;
    }
    case Op::kConcat:
      Text(a, n.A, out);
      Text(a, n.B, out);
      break;
    case Op::kStrCall: {
      compiled::Call& call = a.F.Calls[static_cast<std::size_t>(n.A)];
      RunCall(a, call);
      const int type = call.Routine.ResultType;
      if (type == vtChar) {
        if (In.Slots.CharResult != 0) out += static_cast<char>(In.Slots.CharResult);
      } else {
        out += UpToZero(In.Slots.StringView(type));
      }
      break;
    }
    default: break;
  }
}

bool CompiledCode::Condition(const Activation& a, std::int32_t index) {
  const Node& n = a.F.Nodes[static_cast<std::size_t>(index)];
  switch (n.Kind) {
    case Op::kBoolConst: return n.Truth;
    case Op::kBoolVar: return *static_cast<const std::uint8_t*>(Var(a, n.A).Value) != 0;
    case Op::kNot: return !Condition(a, n.A);
    case Op::kAnd:
    case Op::kOr:
    case Op::kXor:
    case Op::kSame:
    case Op::kDiffer: {
      // both operands, always, in text order
      const bool x = Condition(a, n.A);
      const bool y = Condition(a, n.B);
      switch (n.Kind) {
        case Op::kAnd: return x && y;
        case Op::kOr: return x || y;
        case Op::kSame: return x == y;
        default: return x != y;
      }
    }
    case Op::kNumRel: {
      const Node& left = a.F.Nodes[static_cast<std::size_t>(n.A)];
      const Node& right = a.F.Nodes[static_cast<std::size_t>(n.B)];
      if (left.IntOnly && right.IntOnly) {  // both pure: worked out again below if need be
        const std::int64_t x = IntOperand(a, n.A);
        const std::int64_t y = IntOperand(a, n.B);
        if (x != kNot && y != kNot) return Holds(n.Relation, x < y ? -1 : y < x ? 1 : 0);
      }
      const Num x = Numeric(a, n.A);
      const Num y = Numeric(a, n.B);
      return Holds(n.Relation, Order(x, y));
    }
    case Op::kStrRel: {
      Buffer left(*this);
      Text(a, n.A, left.Get());
      Buffer right(*this);
      Text(a, n.B, right.Get());
      return Holds(n.Relation, left.Get().compare(right.Get()));
    }
    case Op::kBoolCall: RunCall(a, a.F.Calls[static_cast<std::size_t>(n.A)]); return In.Slots.BoolResult;
    case Op::kEof:
      In.Slots.BoolResult = In.AtEndOf(static_cast<TextFile*>(Var(a, n.A).Value));
      return In.Slots.BoolResult;
    default: return false;
  }
}

void CompiledCode::EvalInto(const Activation& a, const compiled::Argument& argument, OwnedStorage& storage) {
  const int type = storage.Kind();
  if (IsNumericType(type)) {
    const Num value = Numeric(a, argument.Expr);
    StoreNum(type, storage.Get(), value, argument.End);
  } else if (type == vtBoolean) {
    StoreTruth(storage.Get(), Condition(a, argument.Expr));
  } else {
    // A lone variable or literal is stored as it is read, without a buffer.
    const Node& n = a.F.Nodes[static_cast<std::size_t>(argument.Expr)];
    if (n.Kind == Op::kStrVar) {
      const VarRec& var = Var(a, n.A);
      StoreTextInto(storage, UpToZero(ReadString(var.VarType, var.Value)));
      return;
    }
    if (n.Kind == Op::kStrConst) {
      StoreTextInto(storage, std::string_view(n.Text));
      return;
    }
    Buffer text(*this);
    Text(a, argument.Expr, text.Get());
    StoreTextInto(storage, std::string_view(text.Get()));
  }
}

// As the text's call: an argument area for the call's length, the arguments
// evaluated in order, then the routine entered or the handler run.
void CompiledCode::RunCall(const Activation& a, compiled::Call& call) {
  const int nesting = In.Nesting;
  In.Nesting = a.Nesting + call.Level;  // the guards the text holds here, this call's own included
  In.PushArgArea();
  if (call.Routine.RoutineKind == kScriptRoutine) {
    // Argument lists nest as calls do; each keeps its room for the next call.
    if (ArgumentTop == ArgumentLists.size())
      ArgumentLists.push_back(std::make_unique<std::vector<BoundArgument>>());
    std::vector<BoundArgument>& arguments = *ArgumentLists[ArgumentTop++];
    for (const compiled::Argument& argument : call.Args) {
      arguments.push_back(BoundArgument{argument.Name, OwnedStorage(argument.Type)});
      EvalInto(a, argument, arguments.back().Storage);
    }
    Jump(call.AfterCall);
    In.Token = call.EndToken;
    In.EnterScriptRoutine(call.Routine, arguments);
    arguments.clear();
    --ArgumentTop;
  } else if (!call.Busy) {
    call.Busy = true;
    RunBuiltin(a, call, call.Values);
    call.Busy = false;
  } else {
    std::vector<std::unique_ptr<OwnedStorage>> values;
    RunBuiltin(a, call, values);
  }
  *In.Routines.Rec = call.Routine;
  In.PopArgArea();
  In.Nesting = nesting;
}

// The storage of a value argument is made once for its type; whatever the
// last call left in it is overwritten whole by the next value, as a fresh
// one would be.
void CompiledCode::RunBuiltin(const Activation& a, compiled::Call& call,
                              std::vector<std::unique_ptr<OwnedStorage>>& values) {
  const std::size_t area = In.ArgTop - 1;
  if (values.size() < call.Args.size()) values.resize(call.Args.size());
  for (std::size_t i = 0; i < call.Args.size(); ++i) {
    const compiled::Argument& argument = call.Args[i];
    void* entry = nullptr;
    if (argument.ByRef) {
      entry = Var(a, argument.Expr).Value;
    } else {
      std::unique_ptr<OwnedStorage>& value = values[i];
      const bool reusable = IsNumericType(argument.Type) || argument.Type == vtString ||
                            argument.Type == vtChar || argument.Type == vtBoolean;
      if (value == nullptr || !reusable) value = std::make_unique<OwnedStorage>(argument.Type);
      EvalInto(a, argument, *value);
      entry = value->Get();
    }
    if (i < ArgArea::kEntries) In.ArgStack[area].Args[i] = entry;
  }
  SetPos(call.ArgsEnd);
  const bool succeeded = In.RunBuiltinHandler(call.Routine, area);
  if (!succeeded) In.ReportError(msg::kFunctionExecutionFailed);
}

bool CompiledCode::SkipRemembered(const TokenSet& stop, const TokenSet& open, const TokenSet& close) {
  const Skip* const skip = SkipAt(Pos{In.LineNo, In.Column}, stop, open, close);
  if (skip == nullptr) return false;
  Jump(skip->End);
  In.Token = skip->EndToken;
  return true;
}

void CompiledCode::RememberSkip(std::uint32_t line, std::uint16_t column, const TokenSet& stop,
                                const TokenSet& open, const TokenSet& close) {
  if (line == 0 || line > In.LineCount) return;
  EntryFor(line).Skips.push_back(Skip{column, stop, open, close, Pos{In.LineNo, In.Column}, In.Token});
}

}  // namespace orlamek
