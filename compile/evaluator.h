// Expression evaluation for compiled statements: numbers, strings, truth
// values and calls, worked out from a Fragment's nodes. Every effect goes
// through the operations the text readers use (the Real arithmetic and its
// stops, stores, calls, built-in handlers). Numbers are Reals held as
// doubles, and integers below 2^40 are worked out as integers, which gives
// the Real arithmetic's own results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/allocation_meter.h"
#include "compile/compiled_statement.h"
#include "compile/reg_code.h"
#include "values/type_codes.h"

namespace orlamek::compiled {

// Runs a call of a script routine inside the compiled code where it can:
// answers false, with nothing done, where the call is to be made as the
// text makes it.
class RoutineCaller {
 public:
  // `values`: the arguments' numbers, worked out already (every argument
  // numeric, by value), or none.
  virtual bool CallRoutine(const Activation& a, const Call& call, CallCache& cache, const double* values) = 0;

 protected:
  ~RoutineCaller() = default;
};

class Evaluator {
 public:
  Evaluator(Interpreter& interpreter, RoutineCaller& routines) : In(interpreter), Routines(routines) {}

  // A Real, as its double.
  double Numeric(const Activation& a, std::int32_t node);
  void Text(const Activation& a, std::int32_t node, std::string& out);
  bool Condition(const Activation& a, std::int32_t node);
  // The statement's own condition: from its register program while that
  // decides, else node by node.
  bool Test(const Activation& a) {
    const Fragment& f = a.F();
    if (!f.RegCode.empty()) {
      const RegOutcome holds = RunProgram(a);
      if (holds != kRegBail) return holds == kRegTrue;
    }
    return Condition(a, f.Expr);
  }
  // The statement's register program (it has one), or an argument's into
  // the argument's storage; kRegBail where it gave up, with nothing done.
  RegOutcome RunProgram(const Activation& a) { return RunProgram(a, a.F().RegCode, nullptr); }
  RegOutcome RunProgram(const Activation& a, const std::vector<RegInstruction>& code, void* argument);
  // An integer program's value, or kNotExact as soon as a value is not an
  // integer below 2^40 or an operation would stop.
  std::int64_t RunIntCode(const Activation& a, std::int32_t start);
  // An IntOnly node worked out as an integer: a leaf read, a program run; an
  // operation without a program (its program would need a deeper stack)
  // answers kNotExact and is left to Numeric. Inline: conditions and stores
  // read their leaves straight.
  std::int64_t IntOperand(const Activation& a, std::int32_t index) {
    const Node& n = a.F().Nodes[static_cast<std::size_t>(index)];
    if (n.Kind == Op::kNumConst) return static_cast<std::int64_t>(n.Constant);
    if (n.Kind == Op::kNumVar) return ReadInteger(n.Type, a.Var(n.A).Value);
    return n.Code >= 0 ? RunIntCode(a, n.Code) : kNotExact;
  }
  // A program on Reals held as doubles: its value, or the stop it makes.
  double RunRealCode(const Activation& a, std::int32_t start);
  // Call `index` of the statement, as the text's call makes it; its result
  // is in the slot of its result type. `values`: a script routine's
  // arguments, every one numeric and by value, worked out already in order.
  void RunCall(const Activation& a, std::int32_t index, const double* values = nullptr);
  // The call `index` of a built-in function of one REAL on x, its
  // argument's value, by the function's double form, its result y; false,
  // with nothing done, where that does not decide, and the call is to be
  // made as the text makes it (its argument calls nothing: worked out
  // again, it is the same).
  bool BuiltinDirect(const Activation& a, std::int32_t index, double x, double& y);
  // Call `index` of the statement made, and its numeric result read.
  double CallResult(const Activation& a, std::int32_t index, const double* values = nullptr) {
    RunCall(a, index, values);
    return ResultOf(a.F().Calls[static_cast<std::size_t>(index)]);
  }
  // A call's numeric result, from the slot of its type.
  double ResultOf(const Call& call) const {
    const int type = call.Routine.ResultType;
    if (type == vtReal) return In.Slots.RealResult.ToDouble();
    return static_cast<double>(ReadInteger(type, In.Slots.NumberSlot(type)));
  }
  // What every call sets around its run: the nesting guards the text holds
  // at it, its own included (the level before answered, for LeaveCall),
  // and, once it has run, the routine record its lookup leaves current.
  int EnterCall(const Activation& a, const Call& call) {
    const int nesting = In.NestingLevel();
    In.SetNestingLevel(a.Nesting + call.Level);
    return nesting;
  }
  void LeaveCall(const Call& call, int nesting) {
    *In.Routines.Rec = call.Routine;
    In.SetNestingLevel(nesting);
  }
  // A number into storage of an integer type or REAL, as StoreNumber stores
  // it; a truncation's stop is reported at `at`.
  void StoreNum(int type, void* value, double number, Pos at) {
    if (type == vtReal) {
      *static_cast<Real*>(value) = Real::OfDouble(number);
    } else if (number > -2147483649.0 && number < 2147483648.0) {
      StoreIntegerBits(type, value, static_cast<std::uint32_t>(static_cast<std::int32_t>(number)));
    } else {
      SetPos(In, at);
      StoreNumber(type, value, Real::OfDouble(number));  // the truncation and its stop
    }
  }
  // A string value's characters up to its first zero byte, as every string
  // operand is read. Only a STRING read from input can hold a zero byte
  // (every other string value is cut at its first), so until one has,
  // nothing needs cutting.
  std::string_view UpToZero(std::string_view text) const {
    if (!In.ZeroInStrings) return text;
    const std::size_t end = text.find('\0');
    return end == std::string_view::npos ? text : text.substr(0, end);
  }

  // A string buffer for one expression; buffers nest as evaluations do.
  // What Text appends counts against the run's memory bound, as the text's
  // own string values of the expression do, until the buffer is given back.
  class Buffer {
   public:
    explicit Buffer(Evaluator& evaluator) : Owner(evaluator), Text(evaluator.NextBuffer()) {}
    ~Buffer() {
      CreditBytes(Text.size());
      --Owner.BufferTop;
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;
    std::string& Get() { return Text; }

   private:
    Evaluator& Owner;
    std::string& Text;
  };

  // An argument's value into storage of its parameter's type.
  void EvalInto(const Activation& a, const Argument& argument, OwnedStorage& storage);
  // The same, where `value` (if any) is its number, worked out already.
  void ArgumentInto(const Activation& a, const Argument& argument, OwnedStorage& storage,
                    const double* value) {
    if (value != nullptr)
      StoreNum(storage.Kind(), storage.Get(), *value, argument.End);
    else
      EvalInto(a, argument, storage);
  }
  // A numeric expression's value into storage of an integer type or REAL,
  // as StoreNumber stores it: an integer into integer storage straight from
  // its integer evaluation.
  void StoreNumeric(const Activation& a, int type, void* value, std::int32_t expr, Pos at) {
    if (type != vtReal && a.F().Nodes[static_cast<std::size_t>(expr)].IntOnly) {
      const std::int64_t whole = IntOperand(a, expr);
      if (whole != kNotExact && Fits32(whole)) {
        StoreIntegerBits(type, value, static_cast<std::uint32_t>(static_cast<std::int32_t>(whole)));
        return;
      }
    }
    StoreNum(type, value, Numeric(a, expr), at);
  }

 private:
  static void Append(std::string& out, std::string_view text) {
    ChargeBytes(text.size());
    out += text;
  }
  std::string& NextBuffer() {
    if (BufferTop == Buffers.size()) Buffers.push_back(std::make_unique<std::string>());
    std::string& text = *Buffers[BufferTop++];
    text.clear();
    return text;
  }
  // A string variable's or literal's value where it is held; false for
  // another node.
  bool AsItIs(const Activation& a, std::int32_t index, std::string_view& text) const {
    const Node& n = a.F().Nodes[static_cast<std::size_t>(index)];
    if (n.Kind == Op::kStrConst) {
      text = n.Text;
      return true;
    }
    if (n.Kind != Op::kStrVar) return false;
    const VarRec& var = a.Var(n.A);
    text = UpToZero(ReadString(var.VarType, var.Value));
    return true;
  }
  // The storage of a STRING variable that node `index` is alone, where it
  // holds what a copy of it would (no zero byte to cut at); none else.
  void* HeldString(const Activation& a, std::int32_t index) const {
    const Node& n = a.F().Nodes[static_cast<std::size_t>(index)];
    if (n.Kind != Op::kStrVar || In.ZeroInStrings) return nullptr;
    const VarRec& var = a.Var(n.A);
    return var.VarType == vtString ? var.Value : nullptr;
  }
  // The Real operations on doubles; the scan goes to `at` only on the way
  // to a stop: where the double operation does not decide, the Real one
  // stops (a zero divisor included).
  template <bool (*Rounds)(double, double, double&), double (*Operation)(double, double)>
  double Decided(double x, double y, Pos at) {
    double rounded;
    if (Rounds(x, y, rounded)) [[likely]] {
      return rounded;
    }
    SetPos(In, at);
    return Operation(x, y);
  }
  double Sum(double x, double y, Pos at) { return Decided<Real::SumRounds, Real::Sum>(x, y, at); }
  double Difference(double x, double y, Pos at) {
    return Decided<Real::DifferenceRounds, Real::Difference>(x, y, at);
  }
  double Product(double x, double y, Pos at) { return Decided<Real::ProductRounds, Real::Product>(x, y, at); }
  double Quotient(double x, double y, Pos at) {
    return Decided<Real::QuotientRounds, Real::Quotient>(x, y, at);
  }
  double Power(double x, double y, Pos at) {
    SetPos(In, at);
    return Interpreter::Power(Real::OfDouble(x), Real::OfDouble(y)).ToDouble();
  }
  double Remainder(double x, double y, Pos at) {
    SetPos(In, at);
    const std::int32_t dividend = TruncOf(x);
    const std::int32_t divisor = TruncOf(y);
    return static_cast<double>(Interpreter::IntegerRemainder(dividend, divisor));
  }
  void EnterScriptRoutine(const Activation& a, const Call& call, const double* values);
  void RunBuiltin(const Activation& a, const Call& call, std::vector<std::unique_ptr<OwnedStorage>>& values);

  Interpreter& In;
  RoutineCaller& Routines;
  std::vector<std::unique_ptr<std::string>> Buffers;
  std::size_t BufferTop = 0;
  // The argument lists of script routine calls in progress, innermost last;
  // each keeps its room for the next call.
  std::vector<std::unique_ptr<std::vector<BoundArgument>>> ArgumentLists;
  std::size_t ArgumentTop = 0;
};

// A numeric variable's value as a Real's double.
inline double ReadNum(const VarRec& var) {
  if (var.VarType == vtReal) return static_cast<const Real*>(var.Value)->ToDouble();
  return static_cast<double>(ReadInteger(var.VarType, var.Value));
}

}  // namespace orlamek::compiled
