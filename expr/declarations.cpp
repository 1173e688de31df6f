// GLOBAL and LOCAL (VAR) blocks: each entry creates one variable record in
// VAR with its own cleared storage, optionally set from an initial value. A
// block runs each time control reaches it, like any other statement.
#include "core/interpreter.h"
#include "core/messages.h"
#include "core/type_keywords.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {

void Interpreter::GlobalBlock() { DeclareVariables(-1); }

void Interpreter::LocalBlock() { DeclareVariables(static_cast<std::int16_t>(Depth)); }

// numeric, STRING, PCHAR and CHAR values from their expressions, BOOLEAN
// from a condition, and TEXT from its file name.
void Interpreter::EvalInto(OwnedStorage& storage) {
  const int type = storage.Kind();
  if (IsNumericType(type))
    StoreNumber(type, storage.Get(), EvalNumeric());
  else if (type == vtBoolean)
    StoreTruth(storage.Get(), EvalCondition());
  else
    StoreTextInto(storage, EvalString());
}

namespace {

void RefuseRedeclaration(Interpreter& interpreter, std::int16_t level, std::string_view name) {
  if (interpreter.Vars->FindVar(level, name))
    interpreter.ReportError(std::string(interpreter.Vars->Rec->Name.View()) + msg::kAlreadyDefinedSuffix);
}

}  // namespace

// block -> { name ":" type [ "=" value ] [ ";" ] } ENDVAR
void Interpreter::DeclareVariables(std::int16_t level) {
  while (PeekToken() != tkENDVAR) {
    NextToken();
    if (IsVariableToken(Token)) {
      RefuseRedeclaration(*this, level, TokenText);
    } else if (Token != tkIdent) {
      ReportError(msg::kEndVarExpected);
    }
    VarRec entry{};
    entry.Level = level;
    entry.Name = TokenText;
    Expect(tkColon, ":");
    if (PeekToken() == tkARRAY) continue;  // not available: the ARRAY left unread ends the block
    NextToken();
    const VarType type = TypeKeywordCode(Token);
    if (type == vtNone) ReportError(msg::kUnknownType);
    OwnedStorage storage(type);
    if (PeekToken() == tkEqual) {
      NextToken();
      EvalInto(storage);
      RefuseRedeclaration(*this, level, entry.Name.View());  // the value may have called a declaring function
    }
    entry.VarType = type;
    StoreDeclared(entry, storage, level);
    if (PeekToken() == tkSemicolon) NextToken();
  }
  NextToken();
}

void Interpreter::StoreDeclared(VarRec entry, OwnedStorage& storage, std::int16_t level) {
  entry.Value = storage.Get();
  *Vars->Rec = entry;
  VarRec& stored = Vars->Store();
  storage.Release();
  if (level != -1) {
    Frame->Locals->StoreLocal(entry.Name.View());
    Frame->Records.push_back(&stored);
  }
}

}  // namespace orlamek
