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
//                     the count is left to the loop's own step.
// A loop's program ends with kRegFalse where the loop is left, and kRegBail
// where its ForNext gave the step up. The variables `held` are kept in
// their registers while it runs (HeldReal).
template <class Host>
RegOutcome RunRegisterCode(const RegInstruction* code, VarRec* const* vars, Host& host,
                           const HeldReal* held = nullptr, std::size_t heldCount = 0) {
  std::int64_t ir[kRegisters];
  double fr[kRegisters + kHeldReals];
  auto value = [vars](const RegInstruction* op) { return vars[op->Ref]->Value; };
  auto longint = [vars](const RegInstruction* op) {
    return *static_cast<const std::int32_t*>(vars[op->Ref]->Value);
  };
  auto real = [vars](const RegInstruction* op) {
    return static_cast<const Real*>(vars[op->Ref]->Value)->ToDouble();
  };
  // The held variables: read in, and stored back (those the program has
  // changed) before the host runs anything or the program ends.
  unsigned changed = 0;
  auto reload = [&] {
    for (std::size_t i = 0; i < heldCount; ++i)
      fr[held[i].Reg] = static_cast<const Real*>(vars[held[i].Ref]->Value)->ToDouble();
  };
  auto spill = [&] {
    for (std::size_t i = 0; changed != 0 && i < heldCount; ++i)
      if ((changed >> (held[i].Reg - kRegisters)) & 1U)
        *static_cast<Real*>(vars[held[i].Ref]->Value) = Real::OfDouble(fr[held[i].Reg]);
    changed = 0;
  };
  auto at = [&](Pos pos) {
    spill();
    host.At(pos);
  };
  reload();
  // x against y satisfies the comparison whose mask `holds` is
  auto satisfies = [](std::uint8_t holds, auto x, auto y) -> std::int64_t {
    return (holds >> ((y < x) - (x < y) + 1)) & 1U;
  };
  // A number into storage of its numeric type as StoreNumber stores it, the
  // truncation's stop reported at the store's At.
  auto storeInteger = [&](const RegInstruction* store, void* target) {
    const std::int64_t whole = ir[store->A];
    if (Fits32(whole)) {
      StoreIntegerBits(store->Type, target, static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)));
    } else {
      at(store->At);
      StoreNumber(store->Type, target, Real::FromInt(whole));
    }
    host.Counted();
  };
  auto storeReal = [&](const RegInstruction* store, void* target) {
    const double number = fr[store->A];
    if (store->Type == vtReal) {
      *static_cast<Real*>(target) = Real::OfDouble(number);
    } else if (number > -2147483649.0 && number < 2147483648.0) {
      StoreIntegerBits(store->Type, target, static_cast<std::uint32_t>(static_cast<std::int32_t>(number)));
    } else {
      at(store->At);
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
    spill();                            \
    op = host.GiveUp(*op, ir);          \
    if (op == nullptr) return kRegBail; \
    reload();                           \
    continue;                           \
  }
#define ORLAMEK_EXACT(expression)                              \
  if ((ir[op->D] = (expression)) == kNotExact) ORLAMEK_GIVE_UP \
  break
#define ORLAMEK_ROUNDED(operation, x, y)                                 \
  {                                                                      \
    const double left = (x);                                             \
    const double right = (y);                                            \
    if (!Real::operation##Rounds(left, right, fr[op->D])) [[unlikely]] { \
      at(op->At);                                                        \
      fr[op->D] = ExactlyDecided(op->Kind, left, right);                 \
    }                                                                    \
    break;                                                               \
  }
  for (;;) {
    switch (op->Kind) {
      case RegOp::kILoadK: ir[op->D] = op->I; break;
      case RegOp::kILoadL: ir[op->D] = longint(op); break;
      case RegOp::kILoad: ir[op->D] = ReadInteger(op->Type, value(op)); break;
      case RegOp::kINeg: ir[op->D] = -ir[op->A]; break;
      case RegOp::kIAdd: ORLAMEK_EXACT(ExactSum(ir[op->A], ir[op->B]));
      case RegOp::kISub: ORLAMEK_EXACT(ExactDifference(ir[op->A], ir[op->B]));
      case RegOp::kIMul: ORLAMEK_EXACT(ExactProduct(ir[op->A], ir[op->B]));
      case RegOp::kIDiv: ORLAMEK_EXACT(ExactQuotient(ir[op->A], ir[op->B]));
      case RegOp::kIRem: ORLAMEK_EXACT(ExactRemainder(ir[op->A], ir[op->B]));
      case RegOp::kIAddK: ORLAMEK_EXACT(ExactSum(ir[op->A], op->I));
      case RegOp::kISubK: ORLAMEK_EXACT(ExactDifference(ir[op->A], op->I));
      case RegOp::kIMulK: ORLAMEK_EXACT(ExactProduct(ir[op->A], op->I));
      case RegOp::kIDivK: ORLAMEK_EXACT(ExactQuotient(ir[op->A], op->I));
      case RegOp::kIRemK: ORLAMEK_EXACT(ExactRemainder(ir[op->A], op->I));
      case RegOp::kIAddLK: ORLAMEK_EXACT(ExactSum(longint(op), op->I));
      case RegOp::kISubLK: ORLAMEK_EXACT(ExactDifference(longint(op), op->I));
      case RegOp::kIMulLK: ORLAMEK_EXACT(ExactProduct(longint(op), op->I));
      case RegOp::kIDivLK: ORLAMEK_EXACT(ExactQuotient(longint(op), op->I));
      case RegOp::kIRemLK: ORLAMEK_EXACT(ExactRemainder(longint(op), op->I));
      case RegOp::kIAddToL: {
        const std::int64_t sum = ExactSum(longint(op), op->I);
        if (sum == kNotExact) ORLAMEK_GIVE_UP
        ir[op->A] = sum;
        if (Fits32(sum)) [[likely]] {
          *static_cast<std::int32_t*>(value(op)) = static_cast<std::int32_t>(sum);
          host.Counted();
          break;
        }
        storeInteger(op, value(op));
        break;
      }
      case RegOp::kICmpLK: ir[op->D] = satisfies(op->Holds, std::int64_t{longint(op)}, op->I); break;
      case RegOp::kFAddRK: ORLAMEK_ROUNDED(Sum, real(op), op->F);
      case RegOp::kFSubRK: ORLAMEK_ROUNDED(Difference, real(op), op->F);
      case RegOp::kFMulRK: ORLAMEK_ROUNDED(Product, real(op), op->F);
      case RegOp::kFDivRK: ORLAMEK_ROUNDED(Quotient, real(op), op->F);
      case RegOp::kFRSubK: ORLAMEK_ROUNDED(Difference, op->F, fr[op->A]);
      case RegOp::kFRDivK: ORLAMEK_ROUNDED(Quotient, op->F, fr[op->A]);
      case RegOp::kFRSubR: ORLAMEK_ROUNDED(Difference, real(op), fr[op->A]);
      case RegOp::kFRDivR: ORLAMEK_ROUNDED(Quotient, real(op), fr[op->A]);
      case RegOp::kIAddL: ORLAMEK_EXACT(ExactSum(ir[op->A], longint(op)));
      case RegOp::kISubL: ORLAMEK_EXACT(ExactDifference(ir[op->A], longint(op)));
      case RegOp::kIMulL: ORLAMEK_EXACT(ExactProduct(ir[op->A], longint(op)));
      case RegOp::kFLoadK: fr[op->D] = op->F; break;
      case RegOp::kFLoadR: fr[op->D] = real(op); break;
      case RegOp::kFLoadL: fr[op->D] = static_cast<double>(longint(op)); break;
      case RegOp::kFLoad: fr[op->D] = static_cast<double>(ReadInteger(op->Type, value(op))); break;
      case RegOp::kFNeg: fr[op->D] = 0.0 - fr[op->A]; break;  // never a negative zero
      case RegOp::kFAdd: ORLAMEK_ROUNDED(Sum, fr[op->A], fr[op->B]);
      case RegOp::kFSub: ORLAMEK_ROUNDED(Difference, fr[op->A], fr[op->B]);
      case RegOp::kFMul: ORLAMEK_ROUNDED(Product, fr[op->A], fr[op->B]);
      case RegOp::kFDiv: ORLAMEK_ROUNDED(Quotient, fr[op->A], fr[op->B]);
      case RegOp::kFAddK: ORLAMEK_ROUNDED(Sum, fr[op->A], op->F);
      case RegOp::kFSubK: ORLAMEK_ROUNDED(Difference, fr[op->A], op->F);
      case RegOp::kFMulK: ORLAMEK_ROUNDED(Product, fr[op->A], op->F);
      case RegOp::kFDivK: ORLAMEK_ROUNDED(Quotient, fr[op->A], op->F);
      case RegOp::kFAddR: ORLAMEK_ROUNDED(Sum, fr[op->A], real(op));
      case RegOp::kFSubR: ORLAMEK_ROUNDED(Difference, fr[op->A], real(op));
      case RegOp::kFMulR: ORLAMEK_ROUNDED(Product, fr[op->A], real(op));
      case RegOp::kFDivR: ORLAMEK_ROUNDED(Quotient, fr[op->A], real(op));
      case RegOp::kBLoad: ir[op->D] = *static_cast<const std::uint8_t*>(value(op)) != 0 ? 1 : 0; break;
      case RegOp::kBNot: ir[op->D] = ir[op->A] ^ 1; break;
      case RegOp::kBAnd: ir[op->D] = ir[op->A] & ir[op->B]; break;
      case RegOp::kBOr: ir[op->D] = ir[op->A] | ir[op->B]; break;
      case RegOp::kBXor:
      case RegOp::kBDiffer: ir[op->D] = ir[op->A] ^ ir[op->B]; break;
      case RegOp::kBSame: ir[op->D] = ir[op->A] ^ ir[op->B] ^ 1; break;
      case RegOp::kICmp: ir[op->D] = satisfies(op->Holds, ir[op->A], ir[op->B]); break;
      case RegOp::kICmpK: ir[op->D] = satisfies(op->Holds, ir[op->A], op->I); break;
      case RegOp::kFCmp: ir[op->D] = satisfies(op->Holds, fr[op->A], fr[op->B]); break;
      case RegOp::kFCall:
        spill();
        fr[op->D] = host.CallResult(*op);
        reload();
        break;
      case RegOp::kCall:
        spill();
        host.CallWith(*op, fr + op->A);
        reload();
        host.Counted();
        break;
      case RegOp::kFCheck:
        if (!(fr[op->A] > -2147483649.0 && fr[op->A] < 2147483648.0)) [[unlikely]] {
          at(op->At);
          StopStoring(op->Type, fr[op->A]);
        }
        break;
      case RegOp::kICall:
        spill();
        ir[op->D] = static_cast<std::int64_t>(host.CallResult(*op));
        reload();
        break;
      case RegOp::kICallArgs:
        spill();
        ir[op->D] = static_cast<std::int64_t>(host.CallWith(*op, fr + op->A));
        reload();
        break;
      case RegOp::kIToF: fr[op->D] = static_cast<double>(ir[op->A]); break;
      case RegOp::kFCallArgs:
        spill();
        fr[op->D] = host.CallWith(*op, fr + op->A);
        reload();
        break;
      case RegOp::kFBuiltin:
        if (!host.Builtin(*op, fr[op->A], fr[op->D])) [[unlikely]] {
          spill();  // the ordinary call reads its argument again
          fr[op->D] = host.CallResult(*op);
        }
        break;
      case RegOp::kIStoreL:
        if (Fits32(ir[op->A])) [[likely]] {
          *static_cast<std::int32_t*>(value(op)) = static_cast<std::int32_t>(ir[op->A]);
          host.Counted();
          break;
        }
        storeInteger(op, value(op));
        break;
      case RegOp::kIStore: storeInteger(op, value(op)); break;
      case RegOp::kIResult: storeInteger(op, host.Result(op->Type)); break;
      case RegOp::kFStoreR:
        *static_cast<Real*>(value(op)) = Real::OfDouble(fr[op->A]);
        host.Counted();
        break;
      case RegOp::kFStore: storeReal(op, value(op)); break;
      case RegOp::kFResult: storeReal(op, host.Result(op->Type)); break;
      case RegOp::kFMove: fr[op->D] = fr[op->A]; break;
      case RegOp::kFHold:
        fr[op->D] = fr[op->A];
        changed |= 1U << (op->D - kRegisters);
        host.Counted();
        break;
      case RegOp::kDone: return kRegTrue;
      case RegOp::kTest: return ir[op->A] != 0 ? kRegTrue : kRegFalse;
      case RegOp::kStep: {
        spill();
        const bool ends = host.Step(*op);
        if (ends) return kRegTrue;
        reload();
        break;
      }
      case RegOp::kCondition:
        spill();
        ir[0] = host.Condition(*op) ? 1 : 0;
        reload();
        break;
      case RegOp::kBranch:
        host.Counted();
        if (ir[op->A] == 0) {
          op = code + op->Target;
          continue;
        }
        break;
      case RegOp::kGoto: op = code + op->Target; continue;
      case RegOp::kPass: host.Counted(); break;
      case RegOp::kEnd: spill(); return kRegTrue;
      case RegOp::kPoll:
        if (host.Stopping()) [[unlikely]] {
          spill();
          host.Poll();
        }
        break;
      case RegOp::kLeaveIfFalse:
        if (ir[op->A] == 0) {
          spill();
          return kRegFalse;
        }
        break;
      case RegOp::kLoop:
        host.Counted();
        op = code + op->Target;
        continue;
      case RegOp::kForNext:
        host.Counted();
        switch (host.ForNext()) {
          case kRegTrue: op = code + op->Target; continue;
          case kRegFalse: spill(); return kRegFalse;
          default: spill(); return kRegBail;
        }
      default: __builtin_unreachable();  // every operation has its case above
    }
    ++op;
  }
#undef ORLAMEK_ROUNDED
#undef ORLAMEK_EXACT
#undef ORLAMEK_GIVE_UP
}

}  // namespace orlamek::compiled
