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

int Order(const Num& x, const Num& y) {
  if (x.IsInt && y.IsInt) return x.Int < y.Int ? -1 : y.Int < x.Int ? 1 : 0;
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
std::string_view UpToZero(std::string_view text) {
  const std::size_t end = text.find('\0');
  return end == std::string_view::npos ? text : text.substr(0, end);
}

}  // namespace

CompiledCode::CompiledCode(Interpreter& interpreter) : In(interpreter) {}

CompiledCode::~CompiledCode() = default;

CompiledCode::Buffer::Buffer(CompiledCode& code)
    : Owner(code), Text([&code]() -> std::string& {
        if (code.BufferTop == code.Buffers.size()) code.Buffers.push_back(std::make_unique<std::string>());
        std::string& text = *code.Buffers[code.BufferTop++];
        text.clear();
        return text;
      }()) {}

CompiledCode::Slot& CompiledCode::SlotAt(std::uint32_t line, std::uint16_t column) {
  if (line >= Lines.size()) Lines.resize(std::max<std::size_t>(line + 1, In.LineCount + 2u));
  std::vector<Slot>& slots = Lines[line].Slots;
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

int CompiledCode::RunStatement() {
  const std::uint32_t line = In.LineNo;
  const std::uint16_t column = In.Column;
  if (line == 0 || line > In.LineCount) return In.LiteralStatement();
  Slot& slot = SlotAt(line, column);
  if (Fragment* const code = slot.Code; code != nullptr && TryRun(*code)) {
    ++CompiledRuns;
    return code->Kind >= compiled::kResultStatement ? tkRoutineName : code->Kind;
  }
  ++TextRuns;
  std::unique_ptr<Fragment> fresh;
  if (slot.Attempts < kMaxAttempts) {
    ++slot.Attempts;
    fresh = Compile();
  }
  const int statement = In.LiteralStatement();
  if (fresh != nullptr) {
    // The text ran without an error or a stop: its compiled form is kept.
    SlotAt(line, column).Code = fresh.get();
    if (fresh->Kind == tkWHILE) {
      LineEntry& entry = Lines[fresh->Head.Line];
      entry.Condition = fresh.get();
      entry.ConditionColumn = fresh->Head.Column;
    }
    All.push_back(std::move(fresh));
  }
  return statement;
}

bool CompiledCode::Resolve(Fragment& f, std::size_t base) {
  const std::size_t count = f.Refs.size();
  if (Env.size() < base + count) Env.resize(base + count);
  const std::uint64_t changes = In.Vars->Index().Changes();
  if (f.ResolvedChanges == changes && f.ResolvedDepth == In.Depth) {
    for (std::size_t i = 0; i < count; ++i) Env[base + i] = f.Resolved[i];
    return true;
  }
  f.ResolvedChanges = ~std::uint64_t{0};
  VarRec key{};
  for (std::size_t i = 0; i < count; ++i) {
    const compiled::VarRef& ref = f.Refs[i];
    key.Name = ref.Name;
    key.Level = static_cast<std::int16_t>(In.Depth);
    VarRec* found = In.Vars->Lookup(key);
    if (!ref.Local) {
      if (found != nullptr) return false;  // a local of that name now hides the global
      key.Level = -1;
      found = In.Vars->Lookup(key);
    }
    if (found == nullptr || found->VarType != ref.Type) return false;
    Env[base + i] = found;
    f.Resolved[i] = found;
  }
  f.ResolvedChanges = changes;
  f.ResolvedDepth = In.Depth;
  return true;
}

namespace {

// Gives the fragment's part of Env back when its run ends.
class EnvScope {
 public:
  EnvScope(std::size_t& top, std::size_t base, std::size_t count) : Top(top), Base(base) {
    Top = base + count;
  }
  ~EnvScope() { Top = Base; }
  EnvScope(const EnvScope&) = delete;
  EnvScope& operator=(const EnvScope&) = delete;

 private:
  std::size_t& Top;
  std::size_t Base;
};

}  // namespace

bool CompiledCode::TryRun(Fragment& f) {
  if (In.Nesting + f.MaxLevel > Interpreter::kMaxNesting) return false;
  if (In.StepBudget != 0 && In.Steps + 1 > In.StepBudget) return false;
  switch (f.Kind) {
    case tkWEND:
      if (!In.FindActiveLoop() || In.Loops.Rec->Kind != tkWHILE) return false;
      break;
    case tkENDFOR:
      if (!In.FindActiveLoop() || In.Loops.Rec->Kind != tkFOR) return false;
      break;
    case tkUNTIL:
      if (!In.FindActiveLoop() || In.Loops.Rec->Kind != tkREPEAT) return false;
      break;
    case tkRETURN:
      if (In.Frame->ResultType != f.ResultType) return false;
      break;
    case compiled::kResultStatement:
      if (f.Word != In.Frame->Name.View() || In.Frame->ResultType != f.ResultType) return false;
      break;
    default: break;
  }
  const std::size_t base = EnvTop;
  if (!Resolve(f, base)) return false;
  const EnvScope scope(EnvTop, base, f.Refs.size());
  if (In.StepBudget != 0) ++In.Steps;
  Run(Activation{f, base, In.Nesting});
  return true;
}

bool CompiledCode::TryWhileCondition(Pos head) {
  if (head.Line >= Lines.size()) return false;
  const LineEntry& entry = Lines[head.Line];
  Fragment* const w = entry.Condition;
  if (w == nullptr || entry.ConditionColumn != head.Column) return false;
  if (In.Nesting + w->MaxLevel > Interpreter::kMaxNesting) return false;
  const std::size_t base = EnvTop;
  if (!Resolve(*w, base)) return false;
  const EnvScope scope(EnvTop, base, w->Refs.size());
  const bool holds = Condition(Activation{*w, base, In.Nesting}, w->Expr);
  Jump(w->End);
  In.Token = w->EndToken;
  In.WhileOutcome(holds);
  return true;
}

VarRec* CompiledCode::ControlVariable(Fragment& f) {
  const LoopRec& loop = *In.Loops.Rec;
  const std::uint64_t changes = In.Vars->Index().Changes();
  if (f.Control != nullptr && f.ControlChanges == changes && f.ControlLevel == loop.VarLevel &&
      f.ControlName == loop.VarName)
    return f.Control;
  VarRec key{};
  key.Level = loop.VarLevel;
  key.Name = loop.VarName;
  f.Control = In.Vars->Lookup(key);
  f.ControlChanges = changes;
  f.ControlLevel = loop.VarLevel;
  f.ControlName = loop.VarName;
  if (f.Control != nullptr && !IsNumericType(f.Control->VarType)) return nullptr;
  return f.Control;
}

void CompiledCode::Run(const Activation& a) {
  Fragment& f = a.F;
  switch (f.Kind) {
    case tkSemicolon:
    case tkELSE:
    case tkENDIF: break;
    case tkLocalVar:
    case tkGlobalVar: {
      VarRec& target = Var(a, f.Target);
      const int type = target.VarType;
      if (IsNumericType(type)) {
        const Num value = Numeric(a, f.Expr);
        StoreNum(type, target.Value, value, f.Head);
      } else if (IsStringType(type)) {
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
      if (f.Flag) In.WriteText(target, "\r\n");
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
      if (!TryWhileCondition(head)) In.WhileTest();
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
      const Real step = In.Loops.Rec->Step;
      const Num value = ReadNum(*control);
      const Num increment = AsNum(step);
      Num next;
      if (value.IsInt && increment.IsInt && Exact(value.Int + increment.Int))
        next = Num::OfInt(value.Int + increment.Int);
      else
        next = Num::OfReal(value.ToReal() + step);
      StoreNum(control->VarType, control->Value, next, f.End);
      Jump(head);
      const int order = Order(ReadNum(*control), AsNum(In.Loops.Rec->Limit));
      const bool upward = step > Real{};
      if (upward ? order <= 0 : order >= 0) return;
      In.ExitLoop(tkFOR, tkENDFOR, msg::kEndForExpected);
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
  Jump(f.End);
  In.Token = f.EndToken;
}

void CompiledCode::StoreNum(int type, void* value, const Num& number, Pos at) {
  if (type == vtReal) {
    *static_cast<Real*>(value) = number.ToReal();
  } else if (number.IsInt && number.Int >= std::numeric_limits<std::int32_t>::min() &&
             number.Int <= std::numeric_limits<std::int32_t>::max()) {
    StoreIntegerBits(type, value, static_cast<std::uint32_t>(static_cast<std::int32_t>(number.Int)));
  } else {
    SetPos(at);
    StoreNumber(type, value, number.ToReal());  // the truncation and its stop
  }
}

namespace {

// A 32-bit truncation as Real::Trunc makes it, stop 207 included.
std::int32_t TruncOf(const Num& x) {
  if (x.IsInt && x.Int >= std::numeric_limits<std::int32_t>::min() &&
      x.Int <= std::numeric_limits<std::int32_t>::max())
    return static_cast<std::int32_t>(x.Int);
  return x.ToReal().Trunc();
}

}  // namespace

Num CompiledCode::Numeric(const Activation& a, std::int32_t index) {
  const Node& n = a.F.Nodes[static_cast<std::size_t>(index)];
  switch (n.Kind) {
    case Op::kNumConst: return n.Constant;
    case Op::kNumVar: return ReadNum(Var(a, n.A));
    case Op::kNeg: {
      Num x = Numeric(a, n.A);
      if (x.IsInt)
        x.Int = -x.Int;
      else
        x.Value = -x.Value;
      return x;
    }
    case Op::kAdd:
    case Op::kSub: {
      const Num x = Numeric(a, n.A);
      const Num y = Numeric(a, n.B);
      if (x.IsInt && y.IsInt) {
        const std::int64_t sum = n.Kind == Op::kAdd ? x.Int + y.Int : x.Int - y.Int;
        if (Exact(sum)) return Num::OfInt(sum);
      }
      SetPos(n.At);
      return Num::OfReal(n.Kind == Op::kAdd ? x.ToReal() + y.ToReal() : x.ToReal() - y.ToReal());
    }
    case Op::kMul: {
      const Num x = Numeric(a, n.A);
      const Num y = Numeric(a, n.B);
      std::int64_t product = 0;
      if (x.IsInt && y.IsInt && !__builtin_mul_overflow(x.Int, y.Int, &product) && Exact(product))
        return Num::OfInt(product);
      SetPos(n.At);
      return Num::OfReal(x.ToReal() * y.ToReal());
    }
    case Op::kDiv: {
      const Num x = Numeric(a, n.A);
      const Num y = Numeric(a, n.B);
      if (x.IsInt && y.IsInt && y.Int != 0 && x.Int % y.Int == 0) return Num::OfInt(x.Int / y.Int);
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
      const compiled::Call& call = a.F.Calls[static_cast<std::size_t>(n.A)];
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
      const compiled::Call& call = a.F.Calls[static_cast<std::size_t>(n.A)];
      RunCall(a, call);
      const int type = call.Routine.ResultType;
      if (type == vtChar) {
        if (In.Slots.CharResult != 0) out += static_cast<char>(In.Slots.CharResult);
      } else {
        out += UpToZero(type == vtString ? In.Slots.StringResult.View() : In.Slots.PCharResult.View());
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
    Buffer text(*this);
    Text(a, argument.Expr, text.Get());
    StoreTextInto(storage, std::string_view(text.Get()));
  }
}

// As the text's call: an argument area for the call's length, the arguments
// evaluated in order, then the routine entered or the handler run.
void CompiledCode::RunCall(const Activation& a, const compiled::Call& call) {
  const int nesting = In.Nesting;
  In.Nesting = a.Nesting + call.Level;  // the guards the text holds here, this call's own included
  In.PushArgArea();
  if (call.Routine.RoutineKind == kScriptRoutine) {
    std::vector<BoundArgument> arguments;
    arguments.reserve(call.Args.size());
    for (const compiled::Argument& argument : call.Args) {
      arguments.push_back(BoundArgument{argument.Name, OwnedStorage(argument.Type)});
      EvalInto(a, argument, arguments.back().Storage);
    }
    Jump(call.AfterCall);
    In.Token = call.EndToken;
    In.EnterScriptRoutine(call.Routine, arguments);
  } else {
    const std::size_t area = In.ArgTop - 1;
    std::vector<OwnedStorage> values;  // the value arguments, released after the handler
    values.reserve(call.Args.size());
    for (std::size_t i = 0; i < call.Args.size(); ++i) {
      const compiled::Argument& argument = call.Args[i];
      void* entry = nullptr;
      if (argument.ByRef) {
        entry = Var(a, argument.Expr).Value;
      } else {
        values.emplace_back(argument.Type);
        EvalInto(a, argument, values.back());
        entry = values.back().Get();
      }
      if (i < ArgArea::kEntries) In.ArgStack[area].Args[i] = entry;
    }
    SetPos(call.ArgsEnd);
    const bool succeeded = In.RunBuiltinHandler(call.Routine, area);
    values.clear();
    if (!succeeded) In.ReportError(msg::kFunctionExecutionFailed);
  }
  *In.Routines.Rec = call.Routine;
  In.PopArgArea();
  In.Nesting = nesting;
}

bool CompiledCode::SkipRemembered(const TokenSet& stop, const TokenSet& open, const TokenSet& close) {
  if (In.LineNo >= Lines.size()) return false;
  for (const Skip& skip : Lines[In.LineNo].Skips) {
    if (skip.Column == In.Column && skip.Stop == stop && skip.Open == open && skip.Close == close) {
      Jump(skip.End);
      In.Token = skip.EndToken;
      return true;
    }
  }
  return false;
}

void CompiledCode::RememberSkip(std::uint32_t line, std::uint16_t column, const TokenSet& stop,
                                const TokenSet& open, const TokenSet& close) {
  if (line == 0 || line > In.LineCount) return;
  if (line >= Lines.size()) Lines.resize(In.LineCount + 2u);
  Lines[line].Skips.push_back(Skip{column, stop, open, close, Pos{In.LineNo, In.Column}, In.Token});
}

}  // namespace orlamek
