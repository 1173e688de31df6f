// Numeric expressions, evaluated while they are read: every operand and
// every intermediate result is a Real, and operands are taken strictly from
// left to right, a function call running the moment it is read.
#include "base/run_end.h"
#include "core/interpreter.h"
#include "core/messages.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {

// expression -> term { ("+" | "-") term }
Real Interpreter::EvalNumeric() {
  NestingGuard guard(*this);
  Real x = EvalTerm();
  for (;;) {
    const TokenCode op = PeekToken();
    if (op != tkPlus && op != tkMinus) return x;
    NextToken();
    const Real y = EvalTerm();
    x = op == tkPlus ? x + y : x - y;
  }
}

std::int32_t Interpreter::IntegerRemainder(std::int32_t dividend, std::int32_t divisor) {
  if (divisor == 0) RuntimeStop(kStopDivisionByZero);
  if (divisor == -1) return 0;  // also for the one quotient that does not fit
  return dividend % divisor;
}

namespace {

// The remainder of the signed 32-bit division, with the sign of the dividend.
Real Remainder(Real x, Real y) {
  const std::int32_t dividend = x.Trunc();
  const std::int32_t divisor = y.Trunc();
  return Real::FromInt(Interpreter::IntegerRemainder(dividend, divisor));
}

}  // namespace

// term -> power { ("*" | "/" | "%") power }
Real Interpreter::EvalTerm() {
  Real x = EvalPower();
  for (;;) {
    const TokenCode op = PeekToken();
    if (op != tkStar && op != tkSlash && op != tkPercent) return x;
    NextToken();
    const Real y = EvalPower();
    x = op == tkStar ? x * y : op == tkSlash ? x / y : Remainder(x, y);
  }
}

// power -> signed [ "POWER" signed ]; the result carries the sign of the base.
Real Interpreter::EvalPower() {
  Real x = EvalSigned();
  if (PeekToken() != tkPOWER) return x;
  NextToken();
  const Real y = EvalSigned();
  return Power(x, y);
}

Real Interpreter::Power(Real x, Real y) {
  if (x.IsZero()) return Real::FromInt(y.IsZero() ? 1 : 0);
  const Real magnitude = x.IsNegative() ? -x : x;
  return Real::Exp(y * Real::Ln(magnitude)) * RealSign(x);
}

// signed -> [ "+" | "-" ] factor
Real Interpreter::EvalSigned() {
  const TokenCode sign = PeekToken();
  if (sign == tkPlus || sign == tkMinus) NextToken();
  const Real x = EvalFactor();
  return sign == tkMinus ? -x : x;
}

// factor -> "(" expression ")" | operand
Real Interpreter::EvalFactor() {
  if (PeekToken() != tkLParen) return EvalOperand();
  NextToken();
  const Real x = EvalNumeric();
  NextToken();
  if (Token != tkRParen) ReportError(msg::kExpectingRParen);
  return x;
}

// operand -> number | numeric variable | call of a numeric function
Real Interpreter::EvalOperand() {
  switch (PeekToken()) {
    case tkLocalVar:
    case tkGlobalVar: {
      NextToken();
      const VarRec& var = *Vars->Rec;
      if (!IsNumericType(var.VarType)) ReportError(msg::kVariableTypeMismatch);
      return ReadNumber(var.VarType, var.Value);
    }
    case tkIntegerLit:
    case tkRealLit: {
      NextToken();
      const Real::ParseResult literal = Real::Parse(TokenText);
      if (!literal.Ok) ReportError(msg::kTypeMismatch);
      return literal.Value;
    }
    case tkRoutineName: return Slots.ReadNumber(CallFunctionOperand(&IsNumericType));
    default: ReportError(msg::kTypeMismatch);
  }
}

Real Interpreter::RealSign(Real x) { return Real::FromInt(x.IsNegative() ? -1 : 1); }

int Interpreter::CallFunctionOperand(bool (*accepts)(int type)) {
  NextToken();
  MakeHeaderKnown();
  const int resultType = Routines.Rec->ResultType;
  if (!accepts(resultType)) ReportError(msg::kFunctionTypeMismatch);
  CallRoutine();
  return resultType;
}

void Interpreter::MakeHeaderKnown() {
  if (Routines.Rec->ParamCount != -1) return;
  PushPos();
  JumpTo(Routines.Rec->LineNo, Routines.Rec->Column);
  ParseHeader();
  PopPos();
}

}  // namespace orlamek
