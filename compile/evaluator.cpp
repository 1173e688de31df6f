// Expression evaluation for compiled statements. What is done here instead
// of the text readers' work is only what reading the text did: finding
// names, converting literals, looking ahead; every value goes through the
// operations the readers use.
#include "compile/evaluator.h"

#include <optional>

#include "core/messages.h"
#include "expr/relations.h"
#include "values/type_codes.h"

namespace orlamek::compiled {

// Runs an integer program: its value, or kNotExact as soon as a value is not
// an integer below 2^40 or an operation would stop.
std::int64_t Evaluator::RunIntCode(const Activation& a, std::int32_t start) {
  std::int64_t stack[kIntStack];
  int top = -1;
  for (const IntInstruction* op = &a.F().IntCode[static_cast<std::size_t>(start)];; ++op) {
    switch (op->Kind) {
      case IntOp::kConst: stack[++top] = op->Value; continue;
      case IntOp::kLongVar: stack[++top] = a.LongOf(op->Ref); continue;
      case IntOp::kVar: stack[++top] = ReadInteger(op->Type, a.Var(op->Ref).Value); continue;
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
      case IntOp::kDiv:
        --top;
        stack[top] = ExactQuotient(stack[top], stack[top + 1]);
        break;
      case IntOp::kRem:
        --top;
        stack[top] = ExactRemainder(stack[top], stack[top + 1]);
        break;
      case IntOp::kAddConst: stack[top] = ExactSum(stack[top], op->Value); break;
      case IntOp::kSubConst: stack[top] = ExactDifference(stack[top], op->Value); break;
      case IntOp::kMulConst: stack[top] = ExactProduct(stack[top], op->Value); break;
      case IntOp::kDivConst: stack[top] = ExactQuotient(stack[top], op->Value); break;
      case IntOp::kRemConst: stack[top] = ExactRemainder(stack[top], op->Value); break;
      case IntOp::kAddLongVar: stack[top] = ExactSum(stack[top], a.LongOf(op->Ref)); break;
      case IntOp::kSubLongVar: stack[top] = ExactDifference(stack[top], a.LongOf(op->Ref)); break;
      case IntOp::kMulLongVar: stack[top] = ExactProduct(stack[top], a.LongOf(op->Ref)); break;
    }
    if (stack[top] == kNotExact) return kNotExact;
  }
}

double Evaluator::RunRealCode(const Activation& a, std::int32_t start) {
  double stack[kRealStack];
  int top = -1;
  for (const RealInstruction* op = &a.F().RealCode[static_cast<std::size_t>(start)];; ++op) {
    switch (op->Kind) {
      case RealOp::kConst: stack[++top] = op->Value; break;
      case RealOp::kVar: stack[++top] = static_cast<const Real*>(a.Var(op->Ref).Value)->ToDouble(); break;
      case RealOp::kIntVar:
        stack[++top] = static_cast<double>(ReadInteger(op->Type, a.Var(op->Ref).Value));
        break;
      case RealOp::kCall: stack[++top] = CallResult(a, op->Ref); break;
      case RealOp::kNeg: stack[top] = 0.0 - stack[top]; break;  // never a negative zero
      case RealOp::kAdd:
        --top;
        stack[top] = Sum(stack[top], stack[top + 1], op->At);
        break;
      case RealOp::kSub:
        --top;
        stack[top] = Difference(stack[top], stack[top + 1], op->At);
        break;
      case RealOp::kMul:
        --top;
        stack[top] = Product(stack[top], stack[top + 1], op->At);
        break;
      case RealOp::kDiv:
        --top;
        stack[top] = Quotient(stack[top], stack[top + 1], op->At);
        break;
      case RealOp::kRem:
        --top;
        stack[top] = Remainder(stack[top], stack[top + 1], op->At);
        break;
      case RealOp::kPow:
        --top;
        stack[top] = Power(stack[top], stack[top + 1], op->At);
        break;
      case RealOp::kAddConst: stack[top] = Sum(stack[top], op->Value, op->At); break;
      case RealOp::kSubConst: stack[top] = Difference(stack[top], op->Value, op->At); break;
      case RealOp::kMulConst: stack[top] = Product(stack[top], op->Value, op->At); break;
      case RealOp::kDivConst: stack[top] = Quotient(stack[top], op->Value, op->At); break;
      case RealOp::kAddVar: stack[top] = Sum(stack[top], ReadNum(a.Var(op->Ref)), op->At); break;
      case RealOp::kSubVar: stack[top] = Difference(stack[top], ReadNum(a.Var(op->Ref)), op->At); break;
      case RealOp::kMulVar: stack[top] = Product(stack[top], ReadNum(a.Var(op->Ref)), op->At); break;
      case RealOp::kDivVar: stack[top] = Quotient(stack[top], ReadNum(a.Var(op->Ref)), op->At); break;
      case RealOp::kEnd: return stack[0];
    }
  }
}

RegOutcome Evaluator::RunProgram(const Activation& a, const std::vector<RegInstruction>& code,
                                 void* argument) {
  // A statement's program alone: a statement given up is the program given up.
  class Host {
   public:
    Host(Evaluator& evaluator, const Activation& activation, void* storage)
        : E(evaluator), A(activation), Argument(storage) {}
    static void Counted() {}
    static const RegInstruction* GiveUp(const RegInstruction&, std::int64_t*) { return nullptr; }
    static bool Step(const RegInstruction&) { return false; }
    static bool Condition(const RegInstruction&) { return false; }
    static bool Stopping() { return false; }
    static void Poll() {}
    static RegOutcome ForNext() { return kRegBail; }
    static RegOutcome FrameForNext(const RegInstruction&) { return kRegFalse; }
    static RegOutcome FrameForNextInReals(const RegInstruction&) { return kRegFalse; }
    void At(Pos at) { SetPos(E.In, at); }
    double CallResult(const RegInstruction& op) { return E.CallResult(A, static_cast<std::int32_t>(op.I)); }
    double CallWith(const RegInstruction& op, const double* values) {
      return E.CallResult(A, static_cast<std::int32_t>(op.I), values);
    }
    bool Builtin(const RegInstruction& op, double x, double& y) {
      return E.BuiltinDirect(A, static_cast<std::int32_t>(op.I), x, y);
    }
    void* Result(int type) { return Argument != nullptr ? Argument : E.In.Slots.NumberSlot(type); }

   private:
    Evaluator& E;
    const Activation& A;
    void* Argument;
  } host(*this, a, argument);
  return RunRegisterCode(code.data(), a.Vars, host);
}

double Evaluator::Numeric(const Activation& a, std::int32_t index) {
  const Node& n = a.F().Nodes[static_cast<std::size_t>(index)];
  if (n.Code >= 0) {
    const std::int64_t value = RunIntCode(a, n.Code);
    if (value != kNotExact) return static_cast<double>(value);
  }
  if (n.RealCode >= 0) return RunRealCode(a, n.RealCode);
  switch (n.Kind) {
    case Op::kNumConst: return n.Constant;
    case Op::kNumVar: return ReadNum(a.Var(n.A));
    case Op::kNeg: return 0.0 - Numeric(a, n.A);  // never a negative zero
    case Op::kAdd:
    case Op::kSub:
    case Op::kMul:
    case Op::kDiv: {
      const double x = Numeric(a, n.A);
      const double y = Numeric(a, n.B);
      switch (n.Kind) {
        case Op::kAdd: return Sum(x, y, n.At);
        case Op::kSub: return Difference(x, y, n.At);
        case Op::kMul: return Product(x, y, n.At);
        default: return Quotient(x, y, n.At);
      }
    }
    case Op::kRem: {
      const double x = Numeric(a, n.A);
      const double y = Numeric(a, n.B);
      return Remainder(x, y, n.At);
    }
    case Op::kPow: {
      const double x = Numeric(a, n.A);
      const double y = Numeric(a, n.B);
      return Power(x, y, n.At);
    }
    case Op::kNumCall: return CallResult(a, n.A);
    default: return 0.0;
  }
}

void Evaluator::Text(const Activation& a, std::int32_t index, std::string& out) {
  const Node& n = a.F().Nodes[static_cast<std::size_t>(index)];
  switch (n.Kind) {
    case Op::kStrConst: Append(out, n.Text); break;
    case Op::kStrVar: {
      const VarRec& var = a.Var(n.A);
      Append(out, UpToZero(ReadString(var.VarType, var.Value)));
      break;
    }
    case Op::kConcat:
      Text(a, n.A, out);
      Text(a, n.B, out);
      break;
    case Op::kStrCall: {
      const Call& call = a.F().Calls[static_cast<std::size_t>(n.A)];
      RunCall(a, n.A);
      const int type = call.Routine.ResultType;
      if (type == vtChar) {
        const char character = static_cast<char>(In.Slots.CharResult);
        if (character != 0) Append(out, std::string_view(&character, 1));
      } else {
        Append(out, UpToZero(In.Slots.StringView(type)));
      }
      break;
    }
    default: break;
  }
}

bool Evaluator::Condition(const Activation& a, std::int32_t index) {
  const Node& n = a.F().Nodes[static_cast<std::size_t>(index)];
  switch (n.Kind) {
    case Op::kBoolConst: return n.Truth;
    case Op::kBoolVar: return *static_cast<const std::uint8_t*>(a.Var(n.A).Value) != 0;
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
      const Node& left = a.F().Nodes[static_cast<std::size_t>(n.A)];
      const Node& right = a.F().Nodes[static_cast<std::size_t>(n.B)];
      if (left.IntOnly && right.IntOnly) {  // both pure: worked out again below if need be
        const std::int64_t x = IntOperand(a, n.A);
        const std::int64_t y = IntOperand(a, n.B);
        if (x != kNotExact && y != kNotExact) return Holds(n.Relation, x < y ? -1 : y < x ? 1 : 0);
      }
      const double x = Numeric(a, n.A);
      const double y = Numeric(a, n.B);
      return Holds(n.Relation, Order(x, y));
    }
    case Op::kStrRel: {
      // A variable or a literal is compared where it is held: the right one
      // once the left is worked out, the left one when nothing on the
      // right can change it.
      const Op rightKind = a.F().Nodes[static_cast<std::size_t>(n.B)].Kind;
      const bool rightHeld = rightKind == Op::kStrVar || rightKind == Op::kStrConst;
      std::optional<Buffer> leftText;
      std::string_view left;
      if (!rightHeld || !AsItIs(a, n.A, left)) {
        Text(a, n.A, leftText.emplace(*this).Get());
        left = leftText->Get();
      }
      std::optional<Buffer> rightText;
      std::string_view right;
      if (!AsItIs(a, n.B, right)) {
        Text(a, n.B, rightText.emplace(*this).Get());
        right = rightText->Get();
      }
      return Holds(n.Relation, left.compare(right));
    }
    case Op::kBoolCall: RunCall(a, n.A); return In.Slots.BoolResult;
    case Op::kEof:
      In.Slots.BoolResult = In.AtEndOf(static_cast<TextFile*>(a.Var(n.A).Value));
      return In.Slots.BoolResult;
    default: return false;
  }
}

void Evaluator::EvalInto(const Activation& a, const Argument& argument, OwnedStorage& storage) {
  const int type = storage.Kind();
  if (IsNumericType(type)) {
    if (!argument.Code.empty() && RunProgram(a, argument.Code, storage.Get()) != kRegBail) return;
    StoreNumeric(a, type, storage.Get(), argument.Expr, argument.End);
  } else if (type == vtBoolean) {
    StoreTruth(storage.Get(), Condition(a, argument.Expr));
  } else {
    // A lone variable or literal is stored as it is read, without a buffer.
    std::string_view held;
    if (AsItIs(a, argument.Expr, held)) {
      StoreTextInto(storage, held);
      return;
    }
    Buffer text(*this);
    Text(a, argument.Expr, text.Get());
    StoreTextInto(storage, std::string_view(text.Get()));
  }
}

// As the text's call: an argument area for the call's length, the arguments
// evaluated in order, then the routine entered or the handler run.
void Evaluator::RunCall(const Activation& a, std::int32_t index, const double* values) {
  const Call& call = a.F().Calls[static_cast<std::size_t>(index)];
  const int nesting = EnterCall(a, call);
  CallCache& cache = a.S.Cache.Calls[static_cast<std::size_t>(index)];
  if (call.Routine.RoutineKind == kScriptRoutine) {
    // Only a built-in's handler reads an argument area, and every built-in
    // called inside has one of its own: a script routine's call needs none.
    if (!Routines.CallRoutine(a, call, cache, values)) EnterScriptRoutine(a, call, values);
  } else {
    In.PushArgArea();
    if (!cache.Busy) {
      cache.Busy = true;
      RunBuiltin(a, call, cache.Values);
      cache.Busy = false;
    } else {
      std::vector<std::unique_ptr<OwnedStorage>> storage;
      RunBuiltin(a, call, storage);
    }
    In.PopArgArea();
  }
  LeaveCall(call, nesting);
}

bool Evaluator::BuiltinDirect(const Activation& a, std::int32_t index, double x, double& y) {
  const Call& call = a.F().Calls[static_cast<std::size_t>(index)];
  if (!call.Direct(x, y)) [[unlikely]]
    return false;
  SetPos(In, call.ArgsEnd);  // where the handler leaves the scan
  In.Slots.RealResult = Real::OfDouble(y);
  In.Slots.BuiltinOk = true;
  *In.Routines.Rec = call.Routine;
  return true;
}

// A script routine's call as the text makes it: the arguments bound to its
// parameters in VAR, its body run from the text.
void Evaluator::EnterScriptRoutine(const Activation& a, const Call& call, const double* values) {
  // Argument lists nest as calls do; each keeps its room for the next call.
  if (ArgumentTop == ArgumentLists.size())
    ArgumentLists.push_back(std::make_unique<std::vector<BoundArgument>>());
  std::vector<BoundArgument>& arguments = *ArgumentLists[ArgumentTop++];
  for (std::size_t i = 0; i < call.Args.size(); ++i) {
    const Argument& argument = call.Args[i];
    arguments.push_back(BoundArgument{argument.Name, OwnedStorage(argument.Type)});
    ArgumentInto(a, argument, arguments.back().Storage, values != nullptr ? values + i : nullptr);
  }
  JumpOnto(In, call.AfterCall, call.EndToken);
  In.EnterScriptRoutine(call.Routine, arguments);
  arguments.clear();
  --ArgumentTop;
}

// The storage of a value argument is made once for its type; whatever the
// last call left in it is overwritten whole by the next value, as a fresh
// one would be.
void Evaluator::RunBuiltin(const Activation& a, const Call& call,
                           std::vector<std::unique_ptr<OwnedStorage>>& values) {
  const std::size_t area = In.ArgTop - 1;
  const std::size_t count = call.Args.size();
  if (values.size() < count) values.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const Argument& argument = call.Args[i];
    void* entry = nullptr;
    if (argument.ByRef) {
      entry = Interpreter::ByReferenceEntry(a.Var(argument.Expr));
    } else if (void* held =
                   call.Viewed && argument.Type == vtString ? HeldString(a, argument.Expr) : nullptr) {
      entry = held;
    } else {
      std::unique_ptr<OwnedStorage>& value = values[i];
      const bool reusable = IsNumericType(argument.Type) || argument.Type == vtString ||
                            argument.Type == vtChar || argument.Type == vtBoolean;
      if (value == nullptr || !reusable) value = std::make_unique<OwnedStorage>(argument.Type);
      EvalInto(a, argument, *value);
      entry = value->Get();
    }
    // the stack of areas may have grown while the argument was worked out
    if (i < ArgArea::kEntries) In.ArgStack[area].Args[i] = entry;
  }
  SetPos(In, call.ArgsEnd);
  const bool succeeded = In.RunBuiltinHandler(call.Routine, area);
  if (!succeeded) In.ReportError(msg::kFunctionExecutionFailed);
}

}  // namespace orlamek::compiled
