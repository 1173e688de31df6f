// The register programs of statements and bodies (see RegOp in fragment.h):
// a numeric assignment to a variable, or the condition of IF, WHILE and
// UNTIL, made of literals, variables and + - * / % on numbers, comparisons
// and the truth operators, worked out as one program over registers; and a
// loop's or routine's body as one program of its statements' programs.
#pragma once

#include <cstdint>
#include <vector>

#include "compile/compiled_statement.h"
#include "compile/num.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek::compiled {

// Gives the statement its register program where it has the shape for one.
void AddRegisterProgram(Fragment& f);

// The body's program: its statements' programs in step order, each step
// without one run as a Step, IF conditions joined by Branch, and End where
// a pass or the body ends.
void MakeBodyProgram(const std::vector<BodyStep>& steps, BodyProgram& program);

// A whole loop's program with the REAL variables it only reads and stores
// whole held in registers (HeldReal), where it hands nothing to its host
// that could look at them while it runs.
void HoldReals(const std::vector<BodyStep>& steps, BodyProgram& program);

// The double operations whose results the F... arithmetic rounds: where
// that rounding alone decides, inline; else as Real's ...Rounds decide.
struct DoubleOf {
  static double Sum(double x, double y) { return x + y; }
  static double Difference(double x, double y) { return x - y; }
  static double Product(double x, double y) { return x * y; }
  static double Quotient(double x, double y) { return x / y; }
};

// What a statement's program gives: its condition's truth, its assignment's
// completion (kRegTrue), or that it gave up with nothing stored.
enum RegOutcome : int { kRegBail = -1, kRegFalse = 0, kRegTrue = 1 };

// The Real operation of an F... arithmetic instruction where the double one
// does not decide: it stops beyond the range.
[[gnu::cold]] double ExactlyDecided(RegOp op, double x, double y);

// Stores a number beyond 32 bits into storage of the integer type, as
// StoreNumber stores it: the stop that makes.
[[gnu::cold]] void StopStoring(int type, double number);

// Runs a program from `code` on. What is not the registers' work is the
// host's:
//   Counted()         a statement of a body has run;
//   At(pos)           puts the scan where a stop is about to be reported;
//   CallResult(op)    makes call op.I of the statement of `op`: its number;
//   CallWith(op, v)   the same with the arguments' numbers v;
//   Builtin(op, x, y) the same for the built-in function of one REAL, on x,
//                     where its double form decides: false, with nothing
//                     done, where the ordinary call (CallResult) is to be
//                     made;
//   Result(type)      the result slot of the numeric type;
//   GiveUp(op, ir)    the statement `op` is part of has given up: where to
//                     go on once the host has run it node by node (for a
//                     condition, its Branch with the truth in register 0),
//                     or none to give the whole program up;
//   Step(op)          runs step op.Step; true where the body ends with it;
//   Condition(op)     the condition of step op.Step, worked out node by node;
//   Stopping()        whether the stop signal is given;
//   Poll()            ends the run on it;
//   ForNext()         a FOR loop's step and test: kRegTrue to run the body
//                     again, kRegFalse where the loop is left, kRegBail where
//                     the count is left to the loop's own step;
//   FrameForNext(op)  the same for the inner FOR loop of step op.Step, in
//                     integers: kRegBail where FrameForNextInReals(op) is to
//                     step and test it in Reals (kRegTrue or kRegFalse);
// A loop's program ends with kRegFalse where the loop is left, and kRegBail
// where its ForNext gave the step up. The variables `held` are kept in
// their registers while it runs (HeldReal), where kHolds.
// The dispatch below takes the addresses of its labels, an extension both
// compilers the project builds with have.
// The REAL variables a program keeps in its registers kRegisters.. while it
// runs (none unless kHolds): read in from their records, and stored back,
// those it has changed, before the host runs anything. A plain object, not
// closures over the machine's locals, so that entering a program lays out
// nothing for it.
template <bool kHolds>
class HeldRegisters {
 public:
  HeldRegisters(const HeldReal* held, std::size_t count) : Held(held), Count(count) {}
  void Reload(VarRec* const* vars, double* fr) const {
    if constexpr (kHolds) {
      for (std::size_t i = 0; i < Count; ++i)
        fr[Held[i].Reg] = static_cast<const Real*>(vars[Held[i].Ref]->Value)->ToDouble();
    }
  }
  void Spill(VarRec* const* vars, const double* fr) {
    if constexpr (kHolds) {
      for (std::size_t i = 0; Changed != 0 && i < Count; ++i)
        if ((Changed >> (Held[i].Reg - kRegisters)) & 1U)
          *static_cast<Real*>(vars[Held[i].Ref]->Value) = Real::OfDouble(fr[Held[i].Reg]);
      Changed = 0;
    }
  }
  void Change(int reg) { Changed |= 1U << (reg - kRegisters); }

 private:
  const HeldReal* Held;
  std::size_t Count;
  unsigned Changed = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wgnu-label-as-value"
#endif
template <class Host, bool kHolds = false>
RegOutcome RunRegisterCode(const RegInstruction* code, VarRec* const* vars, Host& host,
                           const HeldReal* held = nullptr, std::size_t heldCount = 0) {
  std::int64_t ir[kRegisters];
  double fr[kRegisters + kHeldReals];
  // The helpers below are made inline where they are used, so that no
  // closure is laid out on each entry (a call's body enters anew each call).
#define ORLAMEK_INLINE __attribute__((always_inline))
  auto value = [vars](const RegInstruction* op) { return vars[op->Ref]->Value; };
  auto longint = [vars](const RegInstruction* op) {
    return *static_cast<const std::int32_t*>(vars[op->Ref]->Value);
  };
  auto real = [vars](const RegInstruction* op) {
    return static_cast<const Real*>(vars[op->Ref]->Value)->ToDouble();
  };
  // The held variables: read in, and stored back (those the program has
  // changed) before the host runs anything or the program ends.
  HeldRegisters<kHolds> holding(held, heldCount);
#define ORLAMEK_SPILL holding.Spill(vars, fr)
#define ORLAMEK_RELOAD holding.Reload(vars, fr)
#define ORLAMEK_AT(pos) \
  {                     \
    ORLAMEK_SPILL;      \
    host.At(pos);       \
  }
  ORLAMEK_RELOAD;
  // x against y satisfies the comparison whose mask `holds` is
  auto satisfies = [](std::uint8_t holds, auto x, auto y) -> std::int64_t {
    return (holds >> ((y < x) - (x < y) + 1)) & 1U;
  };
  // A number into storage of its numeric type as StoreNumber stores it, the
  // truncation's stop reported at the store's At.
  auto storeInteger = [&](const RegInstruction* store, void* target) ORLAMEK_INLINE {
    const std::int64_t whole = ir[store->A];
    if (Fits32(whole)) {
      StoreIntegerBits(store->Type, target, static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)));
    } else {
      ORLAMEK_AT(store->At);
      StoreNumber(store->Type, target, Real::FromInt(whole));
    }
    host.Counted();
  };
  auto storeReal = [&](const RegInstruction* store, void* target) ORLAMEK_INLINE {
    const double number = fr[store->A];
    if (store->Type == vtReal) {
      *static_cast<Real*>(target) = Real::OfDouble(number);
    } else if (number > -2147483649.0 && number < 2147483648.0) {
      StoreIntegerBits(store->Type, target, static_cast<std::uint32_t>(static_cast<std::int32_t>(number)));
    } else {
      ORLAMEK_AT(store->At);
      StoreNumber(store->Type, target, Real::OfDouble(number));
    }
    host.Counted();
  };
  const RegInstruction* op = code;
  // An integer result that is not exact gives the statement up; a Real
  // operation the double one does not decide, or a store out of range, is
  // made by the Real arithmetic and the store themselves, which stop.
#define ORLAMEK_GIVE_UP                 \
  {                                     \
    ORLAMEK_SPILL;                      \
    op = host.GiveUp(*op, ir);          \
    if (op == nullptr) return kRegBail; \
    ORLAMEK_RELOAD;                     \
    ORLAMEK_GO;                         \
  }
#define ORLAMEK_EXACT(expression)                              \
  if ((ir[op->D] = (expression)) == kNotExact) ORLAMEK_GIVE_UP \
  ORLAMEK_NEXT
#define ORLAMEK_ROUNDED(operation, x, y)                                                \
  {                                                                                     \
    const double left = (x);                                                            \
    const double right = (y);                                                           \
    if (!Real::RoundsAlone(DoubleOf::operation(left, right), fr[op->D])) [[unlikely]] { \
      if (!Real::operation##Rounds(left, right, fr[op->D])) {                           \
        ORLAMEK_AT(op->At);                                                             \
        fr[op->D] = ExactlyDecided(op->Kind, left, right);                              \
      }                                                                                 \
    }                                                                                   \
    ORLAMEK_NEXT;                                                                       \
  }
  // Each instruction jumps to the next one's code itself, rather than all
  // through one switch: the processor then predicts each jump from the
  // instruction it leaves, as a program's instructions follow each other
  // in a pattern.
#define ORLAMEK_OP_LABEL(name) &&op_##name,
  static const void* const kOpCode[] = {ORLAMEK_REG_OPS(ORLAMEK_OP_LABEL)};
#undef ORLAMEK_OP_LABEL
#define ORLAMEK_GO goto* kOpCode[static_cast<std::size_t>(op->Kind)]
#define ORLAMEK_NEXT \
  ++op;              \
  ORLAMEK_GO
#define ORLAMEK_OP(name) op_##name:
  ORLAMEK_GO;
  {
    ORLAMEK_OP(ILoadK) ir[op->D] = op->I;
    ORLAMEK_NEXT;
    ORLAMEK_OP(ILoadL) ir[op->D] = longint(op);
    ORLAMEK_NEXT;
    ORLAMEK_OP(ILoad) ir[op->D] = ReadInteger(op->Type, value(op));
    ORLAMEK_NEXT;
    ORLAMEK_OP(INeg) ir[op->D] = -ir[op->A];
    ORLAMEK_NEXT;
    ORLAMEK_OP(IAdd) ORLAMEK_EXACT(ExactSum(ir[op->A], ir[op->B]));
    ORLAMEK_OP(ISub) ORLAMEK_EXACT(ExactDifference(ir[op->A], ir[op->B]));
    ORLAMEK_OP(IMul) ORLAMEK_EXACT(ExactProduct(ir[op->A], ir[op->B]));
    ORLAMEK_OP(IDiv) ORLAMEK_EXACT(ExactQuotient(ir[op->A], ir[op->B]));
    ORLAMEK_OP(IRem) ORLAMEK_EXACT(ExactRemainder(ir[op->A], ir[op->B]));
    ORLAMEK_OP(IAddK) ORLAMEK_EXACT(ExactSum(ir[op->A], op->I));
    ORLAMEK_OP(ISubK) ORLAMEK_EXACT(ExactDifference(ir[op->A], op->I));
    ORLAMEK_OP(IMulK) ORLAMEK_EXACT(ExactProduct(ir[op->A], op->I));
    ORLAMEK_OP(IDivK) ORLAMEK_EXACT(ExactQuotient(ir[op->A], op->I));
    ORLAMEK_OP(IRemK) ORLAMEK_EXACT(ExactRemainder(ir[op->A], op->I));
    ORLAMEK_OP(IAddLK) ORLAMEK_EXACT(ExactSum(longint(op), op->I));
    ORLAMEK_OP(ISubLK) ORLAMEK_EXACT(ExactDifference(longint(op), op->I));
    ORLAMEK_OP(IMulLK) ORLAMEK_EXACT(ExactProduct(longint(op), op->I));
    ORLAMEK_OP(IDivLK) ORLAMEK_EXACT(ExactQuotient(longint(op), op->I));
    ORLAMEK_OP(IRemLK) ORLAMEK_EXACT(ExactRemainder(longint(op), op->I));
    ORLAMEK_OP(IAddToL) {
      const std::int64_t sum = ExactSum(longint(op), op->I);
      if (sum == kNotExact) ORLAMEK_GIVE_UP
      ir[op->A] = sum;
      if (Fits32(sum)) [[likely]] {
        *static_cast<std::int32_t*>(value(op)) = static_cast<std::int32_t>(sum);
        host.Counted();
        ORLAMEK_NEXT;
      }
      storeInteger(op, value(op));
      ORLAMEK_NEXT;
    }
    ORLAMEK_OP(ICmpLK) ir[op->D] = satisfies(op->Holds, std::int64_t{longint(op)}, op->I);
    ORLAMEK_NEXT;
    ORLAMEK_OP(FAddRK) ORLAMEK_ROUNDED(Sum, real(op), op->F);
    ORLAMEK_OP(FSubRK) ORLAMEK_ROUNDED(Difference, real(op), op->F);
    ORLAMEK_OP(FMulRK) ORLAMEK_ROUNDED(Product, real(op), op->F);
    ORLAMEK_OP(FDivRK) ORLAMEK_ROUNDED(Quotient, real(op), op->F);
    ORLAMEK_OP(FRSubK) ORLAMEK_ROUNDED(Difference, op->F, fr[op->A]);
    ORLAMEK_OP(FRDivK) ORLAMEK_ROUNDED(Quotient, op->F, fr[op->A]);
    ORLAMEK_OP(FRSubR) ORLAMEK_ROUNDED(Difference, real(op), fr[op->A]);
    ORLAMEK_OP(FRDivR) ORLAMEK_ROUNDED(Quotient, real(op), fr[op->A]);
    ORLAMEK_OP(IAddL) ORLAMEK_EXACT(ExactSum(ir[op->A], longint(op)));
    ORLAMEK_OP(ISubL) ORLAMEK_EXACT(ExactDifference(ir[op->A], longint(op)));
    ORLAMEK_OP(IMulL) ORLAMEK_EXACT(ExactProduct(ir[op->A], longint(op)));
    ORLAMEK_OP(FLoadK) fr[op->D] = op->F;
    ORLAMEK_NEXT;
    ORLAMEK_OP(FLoadR) fr[op->D] = real(op);
    ORLAMEK_NEXT;
    ORLAMEK_OP(FLoadL) fr[op->D] = static_cast<double>(longint(op));
    ORLAMEK_NEXT;
    ORLAMEK_OP(FLoad) fr[op->D] = static_cast<double>(ReadInteger(op->Type, value(op)));
    ORLAMEK_NEXT;
    ORLAMEK_OP(FNeg) fr[op->D] = 0.0 - fr[op->A];
    ORLAMEK_NEXT;  // never a negative zero
    ORLAMEK_OP(FAdd) ORLAMEK_ROUNDED(Sum, fr[op->A], fr[op->B]);
    ORLAMEK_OP(FSub) ORLAMEK_ROUNDED(Difference, fr[op->A], fr[op->B]);
    ORLAMEK_OP(FMul) ORLAMEK_ROUNDED(Product, fr[op->A], fr[op->B]);
    ORLAMEK_OP(FDiv) ORLAMEK_ROUNDED(Quotient, fr[op->A], fr[op->B]);
    ORLAMEK_OP(FAddK) ORLAMEK_ROUNDED(Sum, fr[op->A], op->F);
    ORLAMEK_OP(FSubK) ORLAMEK_ROUNDED(Difference, fr[op->A], op->F);
    ORLAMEK_OP(FMulK) ORLAMEK_ROUNDED(Product, fr[op->A], op->F);
    ORLAMEK_OP(FDivK) ORLAMEK_ROUNDED(Quotient, fr[op->A], op->F);
    ORLAMEK_OP(FAddR) ORLAMEK_ROUNDED(Sum, fr[op->A], real(op));
    ORLAMEK_OP(FSubR) ORLAMEK_ROUNDED(Difference, fr[op->A], real(op));
    ORLAMEK_OP(FMulR) ORLAMEK_ROUNDED(Product, fr[op->A], real(op));
    ORLAMEK_OP(FDivR) ORLAMEK_ROUNDED(Quotient, fr[op->A], real(op));
    ORLAMEK_OP(BLoad) ir[op->D] = *static_cast<const std::uint8_t*>(value(op)) != 0 ? 1 : 0;
    ORLAMEK_NEXT;
    ORLAMEK_OP(BNot) ir[op->D] = ir[op->A] ^ 1;
    ORLAMEK_NEXT;
    ORLAMEK_OP(BAnd) ir[op->D] = ir[op->A] & ir[op->B];
    ORLAMEK_NEXT;
    ORLAMEK_OP(BOr) ir[op->D] = ir[op->A] | ir[op->B];
    ORLAMEK_NEXT;
    ORLAMEK_OP(BXor)
    ORLAMEK_OP(BDiffer) ir[op->D] = ir[op->A] ^ ir[op->B];
    ORLAMEK_NEXT;
    ORLAMEK_OP(BSame) ir[op->D] = ir[op->A] ^ ir[op->B] ^ 1;
    ORLAMEK_NEXT;
    ORLAMEK_OP(ICmp) ir[op->D] = satisfies(op->Holds, ir[op->A], ir[op->B]);
    ORLAMEK_NEXT;
    ORLAMEK_OP(ICmpK) ir[op->D] = satisfies(op->Holds, ir[op->A], op->I);
    ORLAMEK_NEXT;
    ORLAMEK_OP(FCmp) ir[op->D] = satisfies(op->Holds, fr[op->A], fr[op->B]);
    ORLAMEK_NEXT;
    ORLAMEK_OP(FCall)
    ORLAMEK_SPILL;
    fr[op->D] = host.CallResult(*op);
    ORLAMEK_RELOAD;
    ORLAMEK_NEXT;
    ORLAMEK_OP(Call)
    ORLAMEK_SPILL;
    host.CallWith(*op, fr + op->A);
    ORLAMEK_RELOAD;
    host.Counted();
    ORLAMEK_NEXT;
    ORLAMEK_OP(FCheck)
    if (!(fr[op->A] > -2147483649.0 && fr[op->A] < 2147483648.0)) [[unlikely]] {
      ORLAMEK_AT(op->At);
      StopStoring(op->Type, fr[op->A]);
    }
    ORLAMEK_NEXT;
    ORLAMEK_OP(ICall)
    ORLAMEK_SPILL;
    ir[op->D] = static_cast<std::int64_t>(host.CallResult(*op));
    ORLAMEK_RELOAD;
    ORLAMEK_NEXT;
    ORLAMEK_OP(ICallArgs)
    ORLAMEK_SPILL;
    ir[op->D] = static_cast<std::int64_t>(host.CallWith(*op, fr + op->A));
    ORLAMEK_RELOAD;
    ORLAMEK_NEXT;
    ORLAMEK_OP(IToF) fr[op->D] = static_cast<double>(ir[op->A]);
    ORLAMEK_NEXT;
    ORLAMEK_OP(FCallArgs)
    ORLAMEK_SPILL;
    fr[op->D] = host.CallWith(*op, fr + op->A);
    ORLAMEK_RELOAD;
    ORLAMEK_NEXT;
    ORLAMEK_OP(FBuiltin)
    if (!host.Builtin(*op, fr[op->A], fr[op->D])) [[unlikely]] {
      ORLAMEK_SPILL;  // the ordinary call reads its argument again
      fr[op->D] = host.CallResult(*op);
    }
    ORLAMEK_NEXT;
    ORLAMEK_OP(IStoreL)
    if (Fits32(ir[op->A])) [[likely]] {
      *static_cast<std::int32_t*>(value(op)) = static_cast<std::int32_t>(ir[op->A]);
      host.Counted();
      ORLAMEK_NEXT;
    }
    storeInteger(op, value(op));
    ORLAMEK_NEXT;
    ORLAMEK_OP(IStore) storeInteger(op, value(op));
    ORLAMEK_NEXT;
    ORLAMEK_OP(IResult) storeInteger(op, host.Result(op->Type));
    ORLAMEK_NEXT;
    ORLAMEK_OP(IResultL)
    if (Fits32(ir[op->A])) [[likely]] {
      *static_cast<std::int32_t*>(host.Result(vtLongint)) = static_cast<std::int32_t>(ir[op->A]);
      host.Counted();
      ORLAMEK_NEXT;
    }
    storeInteger(op, host.Result(op->Type));
    ORLAMEK_NEXT;
    ORLAMEK_OP(FStoreR)
    *static_cast<Real*>(value(op)) = Real::OfDouble(fr[op->A]);
    host.Counted();
    ORLAMEK_NEXT;
    ORLAMEK_OP(FStore) storeReal(op, value(op));
    ORLAMEK_NEXT;
    ORLAMEK_OP(FResult) storeReal(op, host.Result(op->Type));
    ORLAMEK_NEXT;
    ORLAMEK_OP(FMove) fr[op->D] = fr[op->A];
    ORLAMEK_NEXT;
    ORLAMEK_OP(FHold)
    fr[op->D] = fr[op->A];
    holding.Change(op->D);
    host.Counted();
    ORLAMEK_NEXT;
    ORLAMEK_OP(FHeld)
    holding.Change(op->D);
    host.Counted();
    ORLAMEK_NEXT;
    ORLAMEK_OP(Done) return kRegTrue;
    ORLAMEK_OP(Test) return ir[op->A] != 0 ? kRegTrue : kRegFalse;
    ORLAMEK_OP(Step) {
      ORLAMEK_SPILL;
      const bool ends = host.Step(*op);
      if (ends) return kRegTrue;
      ORLAMEK_RELOAD;
      ORLAMEK_NEXT;
    }
    ORLAMEK_OP(Condition)
    ORLAMEK_SPILL;
    ir[0] = host.Condition(*op) ? 1 : 0;
    ORLAMEK_RELOAD;
    ORLAMEK_NEXT;
    ORLAMEK_OP(Branch)
    host.Counted();
    if (ir[op->A] == 0) {
      op = code + op->Jump.Target;
      ORLAMEK_GO;
    }
    ORLAMEK_NEXT;
    ORLAMEK_OP(Goto) op = code + op->Jump.Target;
    ORLAMEK_GO;
    ORLAMEK_OP(Pass) host.Counted();
    ORLAMEK_NEXT;
    ORLAMEK_OP(End) ORLAMEK_SPILL;
    return kRegTrue;
    ORLAMEK_OP(Poll)
    if (host.Stopping()) [[unlikely]] {
      ORLAMEK_SPILL;
      host.Poll();
    }
    ORLAMEK_NEXT;
    ORLAMEK_OP(LeaveIfFalse)
    if (ir[op->A] == 0) {
      ORLAMEK_SPILL;
      return kRegFalse;
    }
    ORLAMEK_NEXT;
    ORLAMEK_OP(Loop)
    host.Counted();
    op = code + op->Jump.Target;
    ORLAMEK_GO;
    ORLAMEK_OP(BranchLK)
    host.Counted();
    if (!satisfies(op->Holds, longint(op), op->Jump.Than)) {
      op = code + op->Jump.Target;
      ORLAMEK_GO;
    }
    ORLAMEK_NEXT;
    ORLAMEK_OP(LeaveUnlessLK)
    if (!satisfies(op->Holds, longint(op), op->Jump.Than)) {
      ORLAMEK_SPILL;
      return kRegFalse;
    }
    ORLAMEK_NEXT;
    ORLAMEK_OP(FrameForNext) {
      RegOutcome next = host.FrameForNext(*op);
      if (next == kRegBail) [[unlikely]] {
        ORLAMEK_SPILL;  // the step in Reals reads and stores the control variable's record
        next = host.FrameForNextInReals(*op);
        ORLAMEK_RELOAD;
      }
      if (next == kRegTrue) {
        op = code + op->Jump.Target;
        ORLAMEK_GO;
      }
      ORLAMEK_NEXT;
    }
    ORLAMEK_OP(ForNext)
    host.Counted();
    switch (host.ForNext()) {
      case kRegTrue: op = code + op->Jump.Target; ORLAMEK_GO;
      case kRegFalse: ORLAMEK_SPILL; return kRegFalse;
      default: ORLAMEK_SPILL; return kRegBail;
    }
  }
#undef ORLAMEK_OP
#undef ORLAMEK_NEXT
#undef ORLAMEK_GO
#undef ORLAMEK_INLINE
#undef ORLAMEK_ROUNDED
#undef ORLAMEK_EXACT
#undef ORLAMEK_GIVE_UP
#undef ORLAMEK_AT
#undef ORLAMEK_RELOAD
#undef ORLAMEK_SPILL
}
#pragma GCC diagnostic pop

}  // namespace orlamek::compiled
