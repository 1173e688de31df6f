// Assignment: name ":=" expression, or a condition for a BOOLEAN. The expression is evaluated completely
// before the target changes, and the target is looked up again afterwards,
// because evaluation makes other records current in VAR.
#include <utility>

#include "core/interpreter.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {

// The record takes the new string before the old one is released, so
// whatever stops the run, each string has exactly one owner.
void Interpreter::StorePChar(FreshString value) {
  void* const old = Vars->Rec->Value;
  Vars->Rec->Value = value.Get();
  Vars->Store();
  value.Release();
  ReleaseStorage(vtPChar, old);
}

void Interpreter::Assignment() {
  const std::int16_t level = Vars->Rec->Level;
  const BoundedString<30> name = Vars->Rec->Name;
  const int type = Vars->Rec->VarType;
  Expect(tkAssign, ":=");
  if (IsNumericType(type)) {
    const Real value = EvalNumeric();
    Vars->FindVar(level, name.View());
    StoreNumber(type, Vars->Rec->Value, value);
  } else if (IsStringType(type)) {
    FreshString value = EvalString();
    Vars->FindVar(level, name.View());
    if (type == vtString)
      StoreString(Vars->Rec->Value, value.View());
    else
      StorePChar(std::move(value));
  } else if (IsBooleanType(type)) {
    const bool value = EvalCondition();
    Vars->FindVar(level, name.View());
    StoreTruth(Vars->Rec->Value, value);
  }
  // A TEXT target takes no expression here.
  if (PeekToken() == tkSemicolon) NextToken();
}

}  // namespace orlamek
