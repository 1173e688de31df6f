// GLOBAL and LOCAL (VAR) blocks: each entry creates one variable record in
// VAR with its own cleared storage, optionally set from an initial value. A
// block runs each time control reaches it, like any other statement.
#include <memory>
#include <utility>

#include "core/interpreter.h"
#include "core/messages.h"
#include "core/type_keywords.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {

void Interpreter::GlobalBlock() { DeclareVariables(-1); }

void Interpreter::LocalBlock() { DeclareVariables(static_cast<std::int16_t>(Depth)); }

namespace {

// Owns a new variable's storage until its record is stored.
class PendingStorage {
 public:
  explicit PendingStorage(int type) : Type(type), Value(AllocateStorage(type)) {}
  ~PendingStorage() { ReleaseStorage(Type, Value); }
  PendingStorage(const PendingStorage&) = delete;
  PendingStorage& operator=(const PendingStorage&) = delete;
  void* Get() const { return Value; }
  void Set(void* value) { Value = value; }
  void* Release() { return std::exchange(Value, nullptr); }

 private:
  int Type;
  void* Value;
};

}  // namespace

// block -> { name ":" type [ "=" value ] [ ";" ] } ENDVAR
void Interpreter::DeclareVariables(std::int16_t level) {
  while (PeekToken() != tkENDVAR) {
    NextToken();
    if (Token == tkLocalVar || Token == tkGlobalVar) {
      if (Vars->FindVar(level, TokenText))
        ReportError(std::string(Vars->Rec->Name.View()) + msg::kAlreadyDefinedSuffix);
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
    PendingStorage storage(type);
    if (PeekToken() == tkEqual) {
      NextToken();
      if (IsNumericType(type)) {
        StoreNumber(type, storage.Get(), EvalNumeric());
      } else if (type == vtBoolean) {
        *static_cast<std::uint8_t*>(storage.Get()) = EvalCondition() ? 1 : 0;
      } else {
        FreshString value = EvalString();
        if (type == vtString)
          StoreString(storage.Get(), value.View());
        else if (type == vtText)
          static_cast<TextFile*>(storage.Get())->Bind(value.View());
        else
          storage.Set(value.Release());
      }
    }
    entry.VarType = type;
    entry.Value = storage.Get();
    *Vars->Rec = entry;
    Vars->Store();  // may stop with 214: the storage stays pending until stored
    storage.Release();
    if (level != -1) Frame->Locals->StoreLocal(entry.Name.View());
    if (PeekToken() == tkSemicolon) NextToken();
  }
  NextToken();
}

}  // namespace orlamek
