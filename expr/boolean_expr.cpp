// Conditions: boolean expressions in parentheses, evaluated while they are
// read. Every operand of AND, XOR and OR is evaluated, in text order, even
// when the left one already decides the result; comparisons bind tighter
// than every boolean operator, and "=" or "<>" between truth values stands
// only once, at the level of the condition itself.
#include "core/interpreter.h"
#include "core/messages.h"
#include "expr/relations.h"
#include "values/type_codes.h"

namespace orlamek {

namespace {

int Order(Real a, Real b) { return a < b ? -1 : b < a ? 1 : 0; }

}  // namespace

int Interpreter::ReadRelation() {
  NextToken();
  if (!IsRelational(Token)) ReportError(msg::kOperatorExpected);
  return Token;
}

// condition -> "(" disjunction [ ("=" | "<>") disjunction ] ")"
bool Interpreter::EvalCondition() {
  NestingGuard guard(*this);
  Expect(tkLParen, "(");
  bool x = EvalDisjunction();
  const TokenCode relation = PeekToken();
  if (relation == tkEqual || relation == tkNotEqual) {
    NextToken();
    const bool y = EvalDisjunction();
    x = (x == y) == (relation == tkEqual);
  }
  Expect(tkRParen, ")");
  return x;
}

// disjunction -> xor-chain { OR xor-chain }
bool Interpreter::EvalDisjunction() {
  bool x = EvalXorChain();
  while (PeekToken() == tkOR) {
    NextToken();
    const bool y = EvalXorChain();
    x = x || y;
  }
  return x;
}

// xor-chain -> and-chain { XOR and-chain }
bool Interpreter::EvalXorChain() {
  bool x = EvalAndChain();
  while (PeekToken() == tkXOR) {
    NextToken();
    const bool y = EvalAndChain();
    x = x != y;
  }
  return x;
}

// and-chain -> negation { AND negation }
bool Interpreter::EvalAndChain() {
  bool x = EvalNegation();
  while (PeekToken() == tkAND) {
    NextToken();
    const bool y = EvalNegation();
    x = x && y;
  }
  return x;
}

// negation -> [ NOT ] factor
bool Interpreter::EvalNegation() {
  const bool negated = PeekToken() == tkNOT;
  if (negated) NextToken();
  return EvalBoolFactor() != negated;
}

// factor -> condition | operand; a factor that begins with "(" is a condition
bool Interpreter::EvalBoolFactor() {
  if (PeekToken() == tkLParen) return EvalCondition();
  return EvalBoolOperand();
}

// operand -> numeric relation numeric | string relation string | TRUE | FALSE
//          | BOOLEAN variable | call of a BOOLEAN function
bool Interpreter::EvalBoolOperand() {
  if (IsNumericStart()) {
    const Real left = EvalNumeric();
    const int relation = ReadRelation();
    const Real right = EvalNumeric();
    return Holds(relation, Order(left, right));
  }
  if (IsStringStart()) {
    // Strings compare by unsigned character code; a proper prefix is smaller.
    const FreshString left = EvalString();
    const int relation = ReadRelation();
    const FreshString right = EvalString();
    return Holds(relation, left.View().compare(right.View()));
  }
  switch (PeekToken()) {
    case tkTRUE: NextToken(); return true;
    case tkFALSE: NextToken(); return false;
    case tkLocalVar:
    case tkGlobalVar:
      NextToken();
      if (!IsBooleanType(Vars->Rec->VarType)) ReportError(msg::kVaraibleTypeMismatch);
      return *static_cast<const std::uint8_t*>(Vars->Rec->Value) != 0;
    case tkRoutineName: CallFunctionOperand(&IsBooleanType); return Slots.BoolResult;
    default: ReportError(msg::kExpectingBoolean);
  }
}

}  // namespace orlamek
