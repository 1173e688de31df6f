// String expressions and the tests that tell a numeric from a string
// expression by its first token. Every string value is a FreshString owned
// by whoever holds it; function results are copied out of their slots.
#include "core/interpreter.h"
#include "core/messages.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {

bool Interpreter::IsNumericStart() {
  const TokenCode next = PeekToken();
  if (IsNumericOpening(next)) return true;
  switch (next) {
    case tkLocalVar:
    case tkGlobalVar: return IsNumericType(Vars->Rec->VarType);
    case tkRoutineName: MakeHeaderKnown(); return IsNumericType(Routines.Rec->ResultType);
    default: return false;
  }
}

bool Interpreter::IsStringStart() {
  switch (PeekToken()) {
    case tkStringLit: return true;
    case tkLocalVar:
    case tkGlobalVar: return IsStringType(Vars->Rec->VarType);
    case tkRoutineName: MakeHeaderKnown(); return IsStringResultType(Routines.Rec->ResultType);
    default: return false;
  }
}

// string -> operand { "+" operand }
FreshString Interpreter::EvalString() {
  NestingGuard guard(*this);
  FreshString s = EvalStringOperand();
  while (PeekToken() == tkPlus) {
    NextToken();
    const FreshString t = EvalStringOperand();
    s = s + t;
  }
  return s;
}

// operand -> string literal | STRING or PCHAR variable
//          | call of a STRING, PCHAR or CHAR function (a CHAR is a one-character string)
FreshString Interpreter::EvalStringOperand() {
  switch (PeekToken()) {
    case tkLocalVar:
    case tkGlobalVar: {
      NextToken();
      const VarRec& var = *Vars->Rec;
      if (!IsStringType(var.VarType)) ReportError(msg::kVariableTypeMismatch);
      return FreshString(ReadString(var.VarType, var.Value));
    }
    case tkStringLit: NextToken(); return FreshString(TokenText);
    case tkRoutineName: {
      const int resultType = CallFunctionOperand(&IsStringResultType);
      if (resultType == vtChar) {
        const char c = static_cast<char>(Slots.CharResult);
        return FreshString(std::string_view(&c, 1));  // chr(0) is the empty string: strings end at a zero
      }
      return FreshString(Slots.StringView(resultType));
    }
    default: ReportError(msg::kTypeMismatch);
  }
}

}  // namespace orlamek
