// The register programs: made from a statement's nodes once, when it is
// compiled, and run in place of its node-by-node evaluation. A node's value
// goes into the register of its height in the expression, so the operands
// of an operation lie in its own register and the next one up.
#include "compile/reg_code.h"

#include <algorithm>
#include <cmath>

#include "core/tokens.h"
#include "expr/relations.h"
#include "values/type_codes.h"

namespace orlamek::compiled {
namespace {

class RegisterBuilder {
 public:
  // A value that calls has integer operations only where they are always
  // exact: none may give it up once a call has run. A call statement
  // (`calls`) is one whatever its arguments are: nothing can run it again.
  RegisterBuilder(const Fragment& f, std::int32_t root, std::vector<RegInstruction>& code, bool calls = false)
      : F(f), Code(code), Calls(calls || HasCall(root)) {}

  // An integer node into integer register d: an IntOnly one where nothing
  // calls, or where something does, one that is always exact.
  bool Whole(std::int32_t index, int d) {
    if (!Calls) return Nodes(index).IntOnly && Integer(index, d);
    if (!(Bound(index) < 0x1p40)) return false;
    const bool was = Exact;
    Exact = true;
    const bool made = Integer(index, d);
    Exact = was;
    return made;
  }

  // An IntOnly numeric node into integer register d; in Exact mode, also
  // one with calls of integer functions, all of it bounded below 2^40.
  bool Integer(std::int32_t index, int d) {
    const Node& n = Nodes(index);
    if (d >= kRegisters || !(Exact || (n.IntOnly && !Calls))) return false;
    switch (n.Kind) {
      case Op::kNumCall:
        if (!Exact) return false;
        if (CallWithArguments(n.A, d, RegOp::kICallArgs)) return true;
        Emit(RegOp::kICall, d).I = n.A;
        return true;
      case Op::kNumConst: Emit(RegOp::kILoadK, d).I = static_cast<std::int64_t>(n.Constant); return true;
      case Op::kNumVar: Load(n.Type == vtLongint ? RegOp::kILoadL : RegOp::kILoad, d, n); return true;
      case Op::kNeg:
        if (!Integer(n.A, d)) return false;
        Emit(RegOp::kINeg, d, d);
        return true;
      case Op::kAdd:
      case Op::kSub:
      case Op::kMul:
      case Op::kDiv:
      case Op::kRem: break;
      default: return false;
    }
    // A literal or LONGINT variable on the left of a sum or a product:
    // taken from the instruction once the right side is worked out (a
    // LONGINT variable there, with a literal on the left, is then read and
    // worked in one instruction).
    const Node& left = Nodes(n.A);
    const Node& other = Nodes(n.B);
    const bool fuses = left.Kind == Op::kNumConst && other.Kind == Op::kNumVar && other.Type == vtLongint;
    if ((n.Kind == Op::kAdd || n.Kind == Op::kMul) && (!IsLeaf(other) || fuses) &&
        (left.Kind == Op::kNumConst ||
         (left.Kind == Op::kNumVar && left.Type == vtLongint && !HasCall(n.B)))) {
      if (!Integer(n.B, d)) return false;
      const bool literal = left.Kind == Op::kNumConst;
      RegInstruction& op = Emit(n.Kind == Op::kAdd ? (literal ? RegOp::kIAddK : RegOp::kIAddL)
                                                   : (literal ? RegOp::kIMulK : RegOp::kIMulL),
                                d, d);
      if (literal)
        op.I = static_cast<std::int64_t>(left.Constant);
      else
        op.Ref = left.A;
      return true;
    }
    if (!Integer(n.A, d)) return false;
    const Node& right = Nodes(n.B);
    const auto whole = static_cast<std::int64_t>(right.Constant);
    if (right.Kind == Op::kNumConst && (n.Kind != Op::kRem || (whole != 0 && Fits32(whole))) &&
        (n.Kind != Op::kDiv || whole != 0)) {
      Emit(Pick(n.Kind, RegOp::kIAddK, RegOp::kISubK, RegOp::kIMulK, RegOp::kIDivK, RegOp::kIRemK), d, d).I =
          whole;
      return true;
    }
    if (right.Kind == Op::kNumVar && right.Type == vtLongint && n.Kind != Op::kDiv && n.Kind != Op::kRem) {
      Emit(Pick(n.Kind, RegOp::kIAddL, RegOp::kISubL, RegOp::kIMulL, RegOp::kIMulL, RegOp::kIMulL), d, d)
          .Ref = right.A;
      return true;
    }
    if (!Integer(n.B, d + 1)) return false;
    Emit(Pick(n.Kind, RegOp::kIAdd, RegOp::kISub, RegOp::kIMul, RegOp::kIDiv, RegOp::kIRem), d, d, d + 1);
    return true;
  }

  // A numeric node of literals, variables, calls and + - * / into Real
  // register d.
  bool Real(std::int32_t index, int d) {
    const Node& n = Nodes(index);
    if (d >= kRegisters) return false;
    switch (n.Kind) {
      case Op::kNumConst: Emit(RegOp::kFLoadK, d).F = n.Constant; return true;
      case Op::kNumCall: {
        // A built-in function of one REAL on its argument's register, where
        // working the argument out again cannot differ (it calls nothing).
        const Call& call = F.Calls[static_cast<std::size_t>(n.A)];
        if (call.Direct != nullptr && !HasCall(call.Args[0].Expr)) {
          if (!Real(call.Args[0].Expr, d)) return false;
          Emit(RegOp::kFBuiltin, d, d).I = n.A;
          return true;
        }
        if (CallWithArguments(n.A, d, RegOp::kFCallArgs)) return true;
        Emit(RegOp::kFCall, d).I = n.A;
        return true;
      }
      case Op::kNumVar:
        Load(n.Type == vtReal ? RegOp::kFLoadR : n.Type == vtLongint ? RegOp::kFLoadL : RegOp::kFLoad, d, n);
        return true;
      case Op::kNeg:
        if (!Real(n.A, d)) return false;
        Emit(RegOp::kFNeg, d, d);
        return true;
      case Op::kAdd:
      case Op::kSub:
      case Op::kMul:
      case Op::kDiv: break;
      default: return false;
    }
    const Node& left = Nodes(n.A);
    const Node& right = Nodes(n.B);
    // A literal on the left, or a REAL variable where the right side calls
    // nothing that could change it, is taken from the instruction once the
    // right side is worked out: the left side cannot stop, so the order is
    // not seen. So is a literal with a REAL variable on the right of + and
    // *, which is then read and worked in one instruction.
    const bool commutes = n.Kind == Op::kAdd || n.Kind == Op::kMul;
    const bool fuses =
        commutes && left.Kind == Op::kNumConst && right.Kind == Op::kNumVar && right.Type == vtReal;
    if ((!IsLeaf(right) || fuses) &&
        (left.Kind == Op::kNumConst || (left.Kind == Op::kNumVar && left.Type == vtReal && !HasCall(n.B)))) {
      if (!Real(n.B, d)) return false;
      const bool literal = left.Kind == Op::kNumConst;
      RegInstruction& op = Emit(
          literal
              ? Pick(n.Kind, RegOp::kFAddK, RegOp::kFRSubK, RegOp::kFMulK, RegOp::kFRDivK, RegOp::kFRDivK)
              : Pick(n.Kind, RegOp::kFAddR, RegOp::kFRSubR, RegOp::kFMulR, RegOp::kFRDivR, RegOp::kFRDivR),
          d, d);
      if (literal)
        op.F = left.Constant;
      else
        op.Ref = left.A;
      op.At = n.At;
      return true;
    }
    if (!Real(n.A, d)) return false;
    if (right.Kind == Op::kNumConst) {
      RegInstruction& op =
          Emit(Pick(n.Kind, RegOp::kFAddK, RegOp::kFSubK, RegOp::kFMulK, RegOp::kFDivK, RegOp::kFDivK), d, d);
      op.F = right.Constant;
      op.At = n.At;
      return true;
    }
    if (right.Kind == Op::kNumVar && right.Type == vtReal) {
      RegInstruction& op =
          Emit(Pick(n.Kind, RegOp::kFAddR, RegOp::kFSubR, RegOp::kFMulR, RegOp::kFDivR, RegOp::kFDivR), d, d);
      op.Ref = right.A;
      op.At = n.At;
      return true;
    }
    if (!Real(n.B, d + 1)) return false;
    Emit(Pick(n.Kind, RegOp::kFAdd, RegOp::kFSub, RegOp::kFMul, RegOp::kFDiv, RegOp::kFDiv), d, d, d + 1).At =
        n.At;
    return true;
  }

  // The call `index` of a script routine by `kind` with its numeric
  // arguments in the registers from d on, in order, each worked out where
  // the call's text has it; false, with nothing emitted, where the call is
  // to work its arguments out itself.
  bool CallWithArguments(std::int32_t index, int d, RegOp kind) {
    const Call& call = F.Calls[static_cast<std::size_t>(index)];
    if (!ArgumentsInRegisters(call, d)) return false;
    const std::size_t start = Size();
    for (std::size_t i = 0; i < call.Args.size(); ++i) {
      const Argument& argument = call.Args[i];
      const int r = d + static_cast<int>(i);
      if (!ArgumentValue(argument.Expr, r)) {
        Truncate(start);
        return false;
      }
      // Each argument is stored before the next is worked out: a store
      // into an integer parameter that would stop stops here.
      if (argument.Type != vtReal && !Fits(argument.Expr)) {
        RegInstruction& check = Emit(RegOp::kFCheck, r, r);
        check.Type = argument.Type;
        check.At = argument.End;
      }
    }
    Emit(kind, d, d).I = index;
    return true;
  }

  // A call's numeric argument into Real register d: from integers where
  // they are always exact (so they never give the statement up, though a
  // call has run), else from Reals.
  bool ArgumentValue(std::int32_t index, int d) {
    if (!IsLeaf(Nodes(index))) {
      const std::size_t start = Size();
      if (Whole(index, d)) {
        Emit(RegOp::kIToF, d, d);
        return true;
      }
      Truncate(start);
    }
    return Real(index, d);
  }

  // A truth node into integer register d, as 0 or 1.
  bool Truth(std::int32_t index, int d) {
    const Node& n = Nodes(index);
    if (d + 1 >= kRegisters) return false;
    switch (n.Kind) {
      case Op::kBoolConst: Emit(RegOp::kILoadK, d).I = n.Truth ? 1 : 0; return true;
      case Op::kBoolVar: Load(RegOp::kBLoad, d, n); return true;
      case Op::kNot:
        if (!Truth(n.A, d)) return false;
        Emit(RegOp::kBNot, d, d);
        return true;
      case Op::kAnd:
      case Op::kOr:
      case Op::kXor:
      case Op::kSame:
      case Op::kDiffer: {
        if (!Truth(n.A, d) || !Truth(n.B, d + 1)) return false;
        const RegOp op = n.Kind == Op::kAnd    ? RegOp::kBAnd
                         : n.Kind == Op::kOr   ? RegOp::kBOr
                         : n.Kind == Op::kXor  ? RegOp::kBXor
                         : n.Kind == Op::kSame ? RegOp::kBSame
                                               : RegOp::kBDiffer;
        Emit(op, d, d, d + 1);
        return true;
      }
      case Op::kNumRel: break;
      default: return false;
    }
    const Node& left = Nodes(n.A);
    const Node& right = Nodes(n.B);
    // as integers while they are exact; where something calls, only when
    // both sides always are
    const bool whole = Calls ? Bound(n.A) < 0x1p40 && Bound(n.B) < 0x1p40 : left.IntOnly && right.IntOnly;
    if (whole) {
      if (!Whole(n.A, d)) return false;
      if (right.Kind == Op::kNumConst) {
        RegInstruction& compare = Emit(RegOp::kICmpK, d, d);
        compare.I = static_cast<std::int64_t>(right.Constant);
        compare.Holds = Mask(n.Relation);
        return true;
      }
      if (!Whole(n.B, d + 1)) return false;
      Emit(RegOp::kICmp, d, d, d + 1).Holds = Mask(n.Relation);
      return true;
    }
    if (!Real(n.A, d) || !Real(n.B, d + 1)) return false;
    Emit(RegOp::kFCmp, d, d, d + 1).Holds = Mask(n.Relation);
    return true;
  }

  std::size_t Size() const { return Code.size(); }
  void Truncate(std::size_t size) { Code.resize(size); }
  RegInstruction& Emit(RegOp kind, int d, int a = 0, int b = 0) {
    RegInstruction& op = Code.emplace_back();
    op.Kind = kind;
    op.D = static_cast<std::uint8_t>(d);
    op.A = static_cast<std::uint8_t>(a);
    op.B = static_cast<std::uint8_t>(b);
    return op;
  }

 private:
  const Node& Nodes(std::int32_t index) const { return F.Nodes[static_cast<std::size_t>(index)]; }
  static bool IsLeaf(const Node& n) { return n.Kind == Op::kNumConst || n.Kind == Op::kNumVar; }
  bool HasCall(std::int32_t index) const { return CallsRoutine(F, index); }
  // The largest magnitude an integer node of literals, variables, calls of
  // integer functions, + - * and remainders by a literal can have; a
  // quotient or anything of Reals has none (it may not be exact).
  double Bound(std::int32_t index) const {
    const Node& n = Nodes(index);
    switch (n.Kind) {
      case Op::kNumConst: return n.IntOnly ? std::fabs(n.Constant) : HUGE_VAL;
      case Op::kNumVar: return n.IntOnly ? 0x1p31 : HUGE_VAL;
      case Op::kNumCall: {
        const int type = F.Calls[static_cast<std::size_t>(n.A)].Routine.ResultType;
        return IsNumericType(type) && type != vtReal ? 0x1p31 : HUGE_VAL;
      }
      case Op::kNeg: return Bound(n.A);
      case Op::kAdd:
      case Op::kSub: return Bound(n.A) + Bound(n.B);
      case Op::kMul: {
        // unbounded times zero is unbounded, not the NaN the product gives
        const double left = Bound(n.A);
        const double right = Bound(n.B);
        return left == HUGE_VAL || right == HUGE_VAL ? HUGE_VAL : left * right;
      }
      case Op::kRem: {
        const Node& divisor = Nodes(n.B);
        const double dividend = Bound(n.A);
        // both must fit 32 bits; a variable holds at most 2^31 - 1 and at least -2^31
        if (divisor.Kind != Op::kNumConst || divisor.Constant == 0.0 ||
            std::fabs(divisor.Constant) >= 0x1p31 || dividend > 0x1p31)
          return HUGE_VAL;
        return std::min(dividend, std::fabs(divisor.Constant));
      }
      default: return HUGE_VAL;
    }
  }
  // An integer node whose value always fits 32 bits: an integer variable,
  // a call of an integer function, or one whose magnitude stays below 2^31.
  bool Fits(std::int32_t index) const {
    const Node& n = Nodes(index);
    const double bound = Bound(index);
    return bound < 0x1p31 || (bound == 0x1p31 && (n.Kind == Op::kNumVar || n.Kind == Op::kNumCall));
  }
  static bool ArgumentsInRegisters(const Call& call, int d) {
    if (call.Routine.RoutineKind != kScriptRoutine || call.Args.empty()) return false;
    if (d + static_cast<int>(call.Args.size()) > kRegisters) return false;
    for (const Argument& argument : call.Args)
      if (argument.ByRef || !IsNumericType(argument.Type)) return false;
    return true;
  }
  void Load(RegOp kind, int d, const Node& variable) {
    RegInstruction& op = Emit(kind, d);
    op.Ref = variable.A;
    op.Type = variable.Type;
  }
  // Bit 0, 1 or 2 set where less, equal or greater satisfies the operator.
  static std::uint8_t Mask(int relation) {
    return static_cast<std::uint8_t>((Holds(relation, -1) ? 1 : 0) | (Holds(relation, 0) ? 2 : 0) |
                                     (Holds(relation, 1) ? 4 : 0));
  }
  static RegOp Pick(Op kind, RegOp add, RegOp sub, RegOp mul, RegOp div, RegOp rem) {
    switch (kind) {
      case Op::kAdd: return add;
      case Op::kSub: return sub;
      case Op::kMul: return mul;
      case Op::kDiv: return div;
      default: return rem;
    }
  }

  const Fragment& F;
  std::vector<RegInstruction>& Code;
  const bool Calls;
  bool Exact = false;  // integers allowed though the value calls: their node is always exact
};

// A value of the numeric `type` into register 0 and its store by `store`
// (an integer type's from integers where the value is IntOnly, else from
// Reals), which reports its stop at `at`.
bool StoreValue(RegisterBuilder& build, std::int32_t expr, int type, RegOp integer, RegOp real,
                std::int32_t ref, Pos at) {
  const std::size_t start = build.Size();
  const bool whole = type != vtReal && build.Whole(expr, 0);
  if (!whole) {
    build.Truncate(start);
    if (!build.Real(expr, 0)) return false;
  }
  RegInstruction& op = build.Emit(whole ? integer : real, 0);
  op.Ref = ref;
  op.Type = static_cast<std::int16_t>(type);
  op.At = at;
  build.Emit(RegOp::kDone, 0);
  return true;
}

bool Build(Fragment& f) {
  RegisterBuilder build(f, f.Expr, f.RegCode, f.Kind == tkRoutineName && f.Form == RoutineForm::kCall);
  switch (f.Kind) {
    case tkLocalVar:
    case tkGlobalVar: {
      if (f.Target < 0 || f.Expr < 0) return false;
      const int type = f.Refs[static_cast<std::size_t>(f.Target)].Type;
      if (!IsNumericType(type)) return false;
      return StoreValue(build, f.Expr, type, type == vtLongint ? RegOp::kIStoreL : RegOp::kIStore,
                        type == vtReal ? RegOp::kFStoreR : RegOp::kFStore, f.Target, f.StoreAt);
    }
    case tkRoutineName:
      if (f.Form == RoutineForm::kCall) {
        if (f.CallIndex < 0 || !build.CallWithArguments(f.CallIndex, 0, RegOp::kCall)) return false;
        build.Emit(RegOp::kDone, 0);
        return true;
      }
      if (f.Form != RoutineForm::kResult) return false;
      [[fallthrough]];
    case tkRETURN:
      if (f.Expr < 0 || !IsNumericType(f.ResultType)) return false;
      return StoreValue(build, f.Expr, f.ResultType,
                        f.ResultType == vtLongint ? RegOp::kIResultL : RegOp::kIResult, RegOp::kFResult, 0,
                        f.End);
    case tkIF:
    case tkWHILE:
    case tkUNTIL:
      if (f.Expr < 0 || !build.Truth(f.Expr, 0)) return false;
      build.Emit(RegOp::kTest, 0);
      return true;
    default: return false;
  }
}

// Whether the control instruction goes on at its Target.
bool Jumps(RegOp kind) {
  return kind == RegOp::kBranch || kind == RegOp::kBranchLK || kind == RegOp::kGoto || kind == RegOp::kLoop ||
         kind == RegOp::kForNext || kind == RegOp::kFrameForNext;
}

// The fused form of a load of a LONGINT or REAL variable into a register
// and an operation with a constant on that register alone; none where there
// is none.
RegOp Fused(RegOp load, RegOp operation) {
  if (load == RegOp::kILoadL) {
    switch (operation) {
      case RegOp::kIAddK: return RegOp::kIAddLK;
      case RegOp::kISubK: return RegOp::kISubLK;
      case RegOp::kIMulK: return RegOp::kIMulLK;
      case RegOp::kIDivK: return RegOp::kIDivLK;
      case RegOp::kIRemK: return RegOp::kIRemLK;
      case RegOp::kICmpK: return RegOp::kICmpLK;
      default: return load;
    }
  }
  if (load == RegOp::kFLoadR) {
    switch (operation) {
      case RegOp::kFAddK: return RegOp::kFAddRK;
      case RegOp::kFSubK: return RegOp::kFSubRK;
      case RegOp::kFMulK: return RegOp::kFMulRK;
      case RegOp::kFDivK: return RegOp::kFDivRK;
      default: return load;
    }
  }
  return load;
}

// Each load followed by an operation with a constant on the loaded
// register becomes one instruction: the operation's, reading the variable.
void Fuse(std::vector<RegInstruction>& code) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    RegInstruction op = code[i];
    if (i + 1 < code.size()) {
      const RegInstruction& next = code[i + 1];
      const RegOp fused = Fused(op.Kind, next.Kind);
      if (fused != op.Kind && next.A == op.D && next.D == op.D) {
        const std::int32_t ref = op.Ref;
        op = next;
        op.Kind = fused;
        op.Ref = ref;
        ++i;
      }
    }
    // x := x + k and x := x - k of a LONGINT: the variable stepped in place
    if ((op.Kind == RegOp::kIAddLK || op.Kind == RegOp::kISubLK) && i + 1 < code.size()) {
      const RegInstruction& store = code[i + 1];
      if (store.Kind == RegOp::kIStoreL && store.Ref == op.Ref && store.A == op.D) {
        if (op.Kind == RegOp::kISubLK) op.I = -op.I;
        op.Kind = RegOp::kIAddToL;
        op.A = op.D;
        op.Type = store.Type;
        op.At = store.At;
        ++i;
      }
    }
    code[out++] = op;
  }
  code.resize(out);
}

}  // namespace

void AddRegisterProgram(Fragment& f) {
  if (!Build(f)) f.RegCode.clear();
  Fuse(f.RegCode);
  // A numeric value argument's program stores into the argument's storage;
  // a lone variable or literal is stored straight, at less than a program's
  // cost.
  for (Call& call : f.Calls)
    for (Argument& argument : call.Args) {
      if (argument.ByRef || !IsNumericType(argument.Type)) continue;
      const Op kind = f.Nodes[static_cast<std::size_t>(argument.Expr)].Kind;
      if (kind == Op::kNumVar || kind == Op::kNumConst) continue;
      RegisterBuilder build(f, argument.Expr, argument.Code);
      if (!StoreValue(build, argument.Expr, argument.Type, RegOp::kIResult, RegOp::kFResult, 0, argument.End))
        argument.Code.clear();
      Fuse(argument.Code);
    }
}

void StopStoring(int type, double number) {
  std::int32_t stored = 0;  // room for every integer type
  StoreNumber(type, &stored, Real::OfDouble(number));
}

double ExactlyDecided(RegOp op, double x, double y) {
  switch (op) {
    case RegOp::kFAdd:
    case RegOp::kFAddK:
    case RegOp::kFAddR:
    case RegOp::kFAddRK: return Real::Sum(x, y);
    case RegOp::kFSub:
    case RegOp::kFSubK:
    case RegOp::kFSubR:
    case RegOp::kFSubRK:
    case RegOp::kFRSubK:
    case RegOp::kFRSubR: return Real::Difference(x, y);
    case RegOp::kFMul:
    case RegOp::kFMulK:
    case RegOp::kFMulR:
    case RegOp::kFMulRK: return Real::Product(x, y);
    default: return Real::Quotient(x, y);
  }
}

void MakeBodyProgram(const std::vector<BodyStep>& steps, BodyProgram& program) {
  program.Code.clear();
  program.StepStart.assign(steps.size() + 1, 0);
  program.StepEnd.assign(steps.size(), 0);
  program.FirstRef.assign(steps.size(), 0);
  std::int32_t refs = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const BodyStep& step = steps[i];
    program.StepStart[i] = static_cast<std::int32_t>(program.Code.size());
    program.FirstRef[i] = refs;
    auto emit = [&](RegOp kind) -> RegInstruction& {
      RegInstruction& op = program.Code.emplace_back();
      op.Kind = kind;
      op.Step = static_cast<std::int32_t>(i);
      return op;
    };
    // The statement's own program but its last instruction (Done, Test), or `instead`.
    auto own = [&](RegOp instead) {
      const std::vector<RegInstruction>& code = step.S->Code.RegCode;
      if (code.empty()) {
        emit(instead);
        return;
      }
      for (std::size_t k = 0; k + 1 < code.size(); ++k) {
        RegInstruction& op = program.Code.emplace_back(code[k]);
        op.Ref += refs;
        op.Step = static_cast<std::int32_t>(i);
      }
    };
    // A condition that is one comparison of a LONGINT variable with a
    // constant, as the test `kind` that joins it with its jump; none where
    // the condition is another. Such a comparison never gives the
    // statement up, so no host's GiveUp can land on the joined test.
    auto comparison = [&](RegOp kind) -> RegInstruction* {
      const std::vector<RegInstruction>& code = step.S->Code.RegCode;
      if (code.size() != 2 || code[0].Kind != RegOp::kICmpLK || code[0].D != 0 ||
          code[1].Kind != RegOp::kTest || !Fits32(code[0].I))
        return nullptr;
      RegInstruction& test = emit(kind);
      test.Ref = code[0].Ref + refs;
      test.Holds = code[0].Holds;
      test.Jump.Than = static_cast<std::int32_t>(code[0].I);
      return &test;
    };
    switch (step.Kind) {
      case BodyStep::kRun: own(RegOp::kStep); break;
      case BodyStep::kIf:
        if (RegInstruction* test = comparison(RegOp::kBranchLK)) {
          test->Jump.Target = step.Target;
          break;
        }
        own(RegOp::kCondition);
        emit(RegOp::kBranch).Jump.Target = step.Target;  // a step until every step has its start
        break;
      case BodyStep::kWhileTest:
        if (comparison(RegOp::kLeaveUnlessLK) != nullptr) break;
        own(RegOp::kCondition);
        emit(RegOp::kLeaveIfFalse);
        break;
      case BodyStep::kPoll: emit(RegOp::kPoll); break;
      case BodyStep::kLoopOpen:
      case BodyStep::kLeaveLoop: emit(RegOp::kStep); break;
      case BodyStep::kForOpen:
        emit(RegOp::kCondition);
        emit(RegOp::kBranch).Jump.Target = step.Target;
        break;
      case BodyStep::kForNext: {
        RegInstruction& next = emit(RegOp::kFrameForNext);
        next.Jump.Target = step.Target;
        next.Ref = step.Loop;  // its bounds
        break;
      }
      case BodyStep::kLoopEnd: emit(RegOp::kLoop).Jump.Target = step.Target; break;
      case BodyStep::kForEnd: emit(RegOp::kForNext).Jump.Target = step.Target; break;
      case BodyStep::kPass: emit(RegOp::kPass); break;
      case BodyStep::kGoto: emit(RegOp::kGoto).Jump.Target = step.Target; break;
      case BodyStep::kReturn:
        own(RegOp::kStep);
        if (!step.S->Code.RegCode.empty()) emit(RegOp::kEnd);  // the result stored, the body ends
        break;
      case BodyStep::kEnd: emit(RegOp::kStep); break;
    }
    program.StepEnd[i] = static_cast<std::int32_t>(program.Code.size());
    if (step.S != nullptr) refs += static_cast<std::int32_t>(step.S->Code.Refs.size());
  }
  program.StepStart[steps.size()] = static_cast<std::int32_t>(program.Code.size());
  program.Code.emplace_back().Kind = RegOp::kEnd;
  for (RegInstruction& op : program.Code)
    if (Jumps(op.Kind)) op.Jump.Target = program.StepStart[static_cast<std::size_t>(op.Jump.Target)];
}

}  // namespace orlamek::compiled

namespace orlamek::compiled {
namespace {

// Each form that reads a REAL variable as an operand (or, FStoreR, stores
// it whole), the form that reads a register instead, and which of its
// registers that is (kLeft: A, with the other operand moved into B).
enum HeldOperand : std::uint8_t { kIntoA, kIntoB, kIntoD, kLeft };
struct HeldForm {
  RegOp Variable;
  RegOp Register;
  HeldOperand Operand;
};
constexpr HeldForm kHeldForms[] = {
    {RegOp::kFLoadR, RegOp::kFMove, kIntoA}, {RegOp::kFAddR, RegOp::kFAdd, kIntoB},
    {RegOp::kFSubR, RegOp::kFSub, kIntoB},   {RegOp::kFMulR, RegOp::kFMul, kIntoB},
    {RegOp::kFDivR, RegOp::kFDiv, kIntoB},   {RegOp::kFAddRK, RegOp::kFAddK, kIntoA},
    {RegOp::kFSubRK, RegOp::kFSubK, kIntoA}, {RegOp::kFMulRK, RegOp::kFMulK, kIntoA},
    {RegOp::kFDivRK, RegOp::kFDivK, kIntoA}, {RegOp::kFRSubR, RegOp::kFSub, kLeft},
    {RegOp::kFRDivR, RegOp::kFDiv, kLeft},   {RegOp::kFStoreR, RegOp::kFHold, kIntoD},
};

const HeldForm* HeldFormOf(RegOp kind) {
  for (const HeldForm& form : kHeldForms)
    if (form.Variable == kind) return &form;
  return nullptr;
}

bool ReadsReal(RegOp kind) { return HeldFormOf(kind) != nullptr; }

// The steps of an inner loop that hand the host nothing but the loop's own
// head and record.
bool IsLoopStep(BodyStep::StepKind kind) {
  return kind == BodyStep::kForOpen || kind == BodyStep::kLoopOpen || kind == BodyStep::kLeaveLoop;
}

// Whether the instruction's Ref names a variable at all.
bool NamesVariable(RegOp kind) {
  switch (kind) {
    case RegOp::kILoadL:
    case RegOp::kILoad:
    case RegOp::kIAddL:
    case RegOp::kISubL:
    case RegOp::kIMulL:
    case RegOp::kIAddLK:
    case RegOp::kISubLK:
    case RegOp::kIMulLK:
    case RegOp::kIDivLK:
    case RegOp::kIRemLK:
    case RegOp::kICmpLK:
    case RegOp::kBranchLK:
    case RegOp::kLeaveUnlessLK:
    case RegOp::kIAddToL:
    case RegOp::kFLoadL:
    case RegOp::kFLoad:
    case RegOp::kBLoad:
    case RegOp::kIStoreL:
    case RegOp::kIStore:
    case RegOp::kFStore: return true;
    default: return ReadsReal(kind);
  }
}

// The instruction with its variable operand read from register h instead.
void FromRegister(RegInstruction& op, std::uint8_t h) {
  const HeldForm& form = *HeldFormOf(op.Kind);
  op.Kind = form.Register;
  switch (form.Operand) {
    case kIntoA: op.A = h; break;
    case kIntoB: op.B = h; break;
    case kIntoD: op.D = h; break;
    case kLeft:
      op.B = op.A;
      op.A = h;
      break;
  }
}

// Whether the instruction reads Real register A as its (left) operand and
// its result is Real register D.
bool ReadsLeft(RegOp kind) {
  switch (kind) {
    case RegOp::kFNeg:
    case RegOp::kFAdd:
    case RegOp::kFSub:
    case RegOp::kFMul:
    case RegOp::kFDiv:
    case RegOp::kFAddK:
    case RegOp::kFSubK:
    case RegOp::kFMulK:
    case RegOp::kFDivK:
    case RegOp::kFRSubK:
    case RegOp::kFRDivK:
    case RegOp::kFAddR:
    case RegOp::kFSubR:
    case RegOp::kFMulR:
    case RegOp::kFDivR:
    case RegOp::kFRSubR:
    case RegOp::kFRDivR: return true;
    default: return false;
  }
}

// Whether the instruction's result is Real register D.
bool WritesReal(RegOp kind) {
  switch (kind) {
    case RegOp::kFLoadK:
    case RegOp::kFLoadL:
    case RegOp::kFLoad:
    case RegOp::kFLoadR:
    case RegOp::kFMove:
    case RegOp::kIToF:
    case RegOp::kFAddRK:
    case RegOp::kFSubRK:
    case RegOp::kFMulRK:
    case RegOp::kFDivRK:
    case RegOp::kFCall:
    case RegOp::kFCallArgs:
    case RegOp::kFBuiltin: return true;
    default: return ReadsLeft(kind);
  }
}

// Whether it reads Real register B as its right operand as well.
bool ReadsRight(RegOp kind) {
  return kind == RegOp::kFAdd || kind == RegOp::kFSub || kind == RegOp::kFMul || kind == RegOp::kFDiv;
}

// With variables held, a store's value is worked out into the variable's
// register itself (FHeld in place of FHold), and a held variable that is
// an operation's left operand is read from its register, without a copy
// first. A statement's registers hold nothing once it has stored, and the
// copy's work is the next instruction's, so that is where a jump to it
// lands.
void Tighten(BodyProgram& program) {
  std::vector<RegInstruction>& code = program.Code;
  std::vector<bool> dropped(code.size(), false);
  for (std::size_t i = 1; i < code.size(); ++i) {
    RegInstruction& op = code[i];
    RegInstruction& before = code[i - 1];
    if (before.Step != op.Step) continue;
    if (op.Kind == RegOp::kFHold && WritesReal(before.Kind) && before.D == op.A) {
      before.D = op.D;
      op.Kind = RegOp::kFHeld;
    } else if (before.Kind == RegOp::kFMove && !dropped[i - 1] && ReadsLeft(op.Kind) && op.A == before.D &&
               op.D == before.D && !(ReadsRight(op.Kind) && op.B == before.D)) {
      op.A = before.A;
      dropped[i - 1] = true;
    }
  }
  std::vector<std::int32_t> moved(code.size() + 1, 0);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < code.size(); ++i) {
    moved[i] = static_cast<std::int32_t>(kept);
    if (!dropped[i]) code[kept++] = code[i];
  }
  moved[code.size()] = static_cast<std::int32_t>(kept);
  code.resize(kept);
  for (RegInstruction& op : code)
    if (Jumps(op.Kind)) op.Jump.Target = moved[static_cast<std::size_t>(op.Jump.Target)];
  for (std::int32_t& at : program.StepStart) at = moved[static_cast<std::size_t>(at)];
  for (std::int32_t& at : program.StepEnd) at = moved[static_cast<std::size_t>(at)];
}

}  // namespace

void HoldReals(const std::vector<BodyStep>& steps, BodyProgram& program) {
  program.Held.clear();
  // Only the program itself may look at a held variable's record: nothing
  // of it may be run by the host but what stores the held ones back first.
  for (const RegInstruction& op : program.Code) {
    switch (op.Kind) {
      case RegOp::kStep:
      case RegOp::kCondition:
        // an inner loop's record and head store the held ones back first, and read them again
        if (IsLoopStep(steps[static_cast<std::size_t>(op.Step)].Kind)) break;
        return;
      case RegOp::kFCall:
      case RegOp::kFCallArgs:
      case RegOp::kCall:
      case RegOp::kICall:
      case RegOp::kICallArgs:
      case RegOp::kFCheck:
      case RegOp::kIResult:
      case RegOp::kIResultL:
      case RegOp::kFResult: return;
      default: break;
    }
  }
  // Each reference's variable, by its name and scope: inside one run of the
  // loop a name stands for one record (every parameter is a value one, so
  // no two names share storage).
  std::vector<const VarRef*> refs;
  for (std::size_t i = 0; i < steps.size(); ++i)
    if (steps[i].S != nullptr)
      for (const VarRef& ref : steps[i].S->Code.Refs) refs.push_back(&ref);
  auto same = [&](std::int32_t a, std::int32_t b) {
    const VarRef& x = *refs[static_cast<std::size_t>(a)];
    const VarRef& y = *refs[static_cast<std::size_t>(b)];
    return x.Local == y.Local && x.Name.View() == y.Name.View();
  };
  // A variable is held where every instruction naming it reads it as a REAL
  // operand or stores it whole.
  std::vector<std::int32_t> candidates;
  for (const RegInstruction& op : program.Code)
    if (ReadsReal(op.Kind) &&
        std::none_of(candidates.begin(), candidates.end(), [&](std::int32_t c) { return same(c, op.Ref); }))
      candidates.push_back(op.Ref);
  for (const std::int32_t c : candidates) {
    if (program.Held.size() == static_cast<std::size_t>(kHeldReals)) break;
    bool holdable = true;
    for (std::size_t r = 0; r < refs.size(); ++r)
      if (same(c, static_cast<std::int32_t>(r)) && refs[r]->Type != vtReal) holdable = false;
    for (const RegInstruction& op : program.Code)
      if (!ReadsReal(op.Kind) && NamesVariable(op.Kind) && same(c, op.Ref)) holdable = false;
    if (!holdable) continue;
    const auto reg = static_cast<std::uint8_t>(kRegisters + static_cast<int>(program.Held.size()));
    program.Held.push_back(HeldReal{c, reg});
    for (RegInstruction& op : program.Code)
      if (ReadsReal(op.Kind) && same(c, op.Ref)) FromRegister(op, reg);
  }
  if (!program.Held.empty()) Tighten(program);
}

}  // namespace orlamek::compiled
