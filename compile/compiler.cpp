// Reads one statement's text into a Fragment. The reading follows the text
// readers token for token, with the same scanner and the same look-ahead, so
// that each node stands exactly where its operation would run, and the
// nesting guards they hold are counted. What is not compiled (GLOBAL blocks,
// CONTINUE, most system procedures, headers not parsed yet) abandons the
// compilation; so does anything the text readers would report. A LOCAL
// block is read into its entries, their initial values and the variables
// they declare. Expressions are read by the expression reader; this file
// reads the statements.
#include "compile/compiler.h"

#include <map>
#include <string>
#include <utility>

#include "compile/expression_reader.h"
#include "compile/int_code.h"
#include "compile/real_code.h"
#include "compile/reg_code.h"
#include "core/interpreter.h"
#include "core/messages.h"
#include "core/statements.h"
#include "core/type_keywords.h"
#include "stmt/sysproc_ids.h"
#include "values/type_codes.h"

namespace orlamek::compiled {
namespace {

class StatementReader : public ExpressionReader {
 public:
  using ExpressionReader::ExpressionReader;
  StatementReader(Interpreter& interpreter, Fragment& fragment, const DeclaredForCertain& declared)
      : ExpressionReader(interpreter, fragment, true), Declared(&declared) {}

  // False, with nothing read beyond the first token, for a statement of a
  // kind that is never compiled. A checking reader reads every kind, and
  // refuses a statement that begins with no statement's token.
  bool Statement() {
    Next();
    F.Kind = In.Token;
    F.First = Here();
    F.FirstColumn = In.TokenColumn;
    // A LOCAL block is read in full: a routine body run inside the compiled
    // code lays its variables out in the call's frame, and elsewhere the
    // block's form declares them as the text does (DeclareLocals).
    if ((Checking || In.Token == tkLOCAL) && ReadTextOnlyKind()) return true;
    bool plain = false;
    switch (In.Token) {
#define ORLAMEK_TEXT_READER(token, handler)
#define ORLAMEK_BOTH_READER(token, handler, form, isPlain) \
  case token:                                              \
    Read##form();                                          \
    plain = isPlain;                                       \
    break;
      ORLAMEK_STATEMENTS(ORLAMEK_TEXT_READER, ORLAMEK_BOTH_READER)
#undef ORLAMEK_BOTH_READER
#undef ORLAMEK_TEXT_READER
      default:
        if (Checking) Refuse(IllegalStatement());
        return false;
    }
    Finish();
    // A function's result statement is checked against the running routine
    // before each run, which a loop's body steps are not.
    const bool result = F.Kind == tkRoutineName && F.Form == RoutineForm::kResult;
    F.Plain = plain && !result;
    return true;
  }

  // A WHILE loop's condition alone, from the loop's head.
  void LoopCondition() {
    F.Kind = tkWHILE;
    ReadWhileCondition();
    Finish();
  }

 private:
  void Finish() {
    F.End = Here();
    F.EndToken = In.Token;
    if (Checking) return;
    AddIntPrograms(F);
    AddRealPrograms(F);
    AddRegisterProgram(F);
    for (const Call& call : F.Calls)
      if (call.Routine.RoutineKind == kScriptRoutine) F.CallsRoutines = true;
  }

  // The kinds that run from their text only, read to check them (and a
  // LOCAL block to lay its variables out in a routine body's frame); false,
  // with nothing read, for every other kind.
  bool ReadTextOnlyKind() {
    switch (In.Token) {
      case tkGLOBAL:
      case tkLOCAL: Declarations(); break;
      case tkCONTINUE: break;
      default: return false;
    }
    F.End = Here();
    F.EndToken = In.Token;
    if (!Checking) {
      // The initial values' programs; then the variables declared, as
      // references after the values' own.
      AddIntPrograms(F);
      AddRealPrograms(F);
      for (Fragment::Declaration& entry : F.Declared) {
        VarRef declared;
        declared.Name = entry.Name;
        declared.Local = true;
        declared.Type = static_cast<std::int16_t>(entry.Type);
        entry.Ref = static_cast<std::int32_t>(F.Refs.size());
        F.Refs.push_back(declared);
      }
    }
    return true;
  }

  std::string IllegalStatement() const {
    return msg::kIllegalStatement + std::to_string(In.LineNo) + msg::kIllegalStatementOffset +
           std::to_string(In.Column);
  }

  // block -> { name ":" type [ "=" value ] [ ";" ] } ENDVAR
  // Each entry becomes one of F.Declared. That a name is declared already
  // depends on what ran before, except for a name the same block declared
  // before and the names declared for certain by then.
  void Declarations() {
    while (Peek() != tkENDVAR) {
      Next();
      if (!IsVariableToken(In.Token) && In.Token != tkIdent) Refuse(msg::kEndVarExpected);
      Fragment::Declaration entry;
      entry.Name = In.TokenText.substr(0, 30);  // names are significant to 30 characters
      entry.At = Here();
      bool again = false;
      for (const Fragment::Declaration& earlier : F.Declared) again = again || earlier.Name == entry.Name;
      if (Declared != nullptr) {
        const std::map<std::string, int>& level = F.Kind == tkGLOBAL ? Declared->Globals : Declared->Locals;
        again = again || level.count(entry.Name) != 0;
      }
      if (again) Refuse(entry.Name + msg::kAlreadyDefinedSuffix);
      Expect(tkColon, ":");
      if (Peek() == tkARRAY) continue;  // the ARRAY left unread ends the block
      Next();
      entry.Type = TypeKeywordCode(In.Token);
      entry.TypeEnd = Here();
      if (entry.Type == vtNone) Refuse(msg::kUnknownType);
      if (Peek() == tkEqual) {
        Next();
        entry.Expr = ValueOf(entry.Type);
        entry.ValueEnd = Here();
      }
      F.Declared.push_back(entry);
      if (Peek() == tkSemicolon) Next();
    }
    Next();
  }

  // --- the statement kinds that compile, as the statement list names them ---

  void ReadEmpty() {}
  void ReadWrite() { Write(false); }
  void ReadWriteln() {
    F.NewLine = true;
    if (Peek() == tkSemicolon)
      Next();
    else
      Write(true);
  }
  void ReadRead() { Read(false); }
  void ReadReadln() { Read(true); }
  void ReadIf() {
    F.Expr = Condition();
    if (Peek() == tkBEGIN) Next();
  }
  void ReadWhile() { ReadWhileCondition(); }
  void ReadWhileCondition() {
    F.LoopHead = Here();
    F.Expr = Condition();
  }
  void ReadWend() {}
  void ReadFor() { For(); }
  void ReadEndfor() {}
  void ReadRepeat() {}
  void ReadUntil() { F.Expr = Condition(); }
  void ReadReturn() { ResultValue(); }
  void ReadEndRoutine() {}
  void ReadAssignment() { Assignment(); }
  void ReadRoutineStatement() { RoutineStatement(); }

  // --- statements ---

  void Assignment() {
    F.Target = Ref();
    const int type = In.Vars->Rec->VarType;
    Expect(tkAssign, ":=");
    if (!IsNumericType(type) && !IsStringType(type) && !IsBooleanType(type)) {
      if (!Checking) Abandon();
      // a TEXT takes no value: what follows is the next statement
      if (Peek() == tkSemicolon) Next();
      return;
    }
    F.Expr = ValueOf(type);
    F.StoreAt = Here();
    if (Peek() == tkSemicolon) Next();
  }

  void Write(bool newLine) {
    F.NewLine = newLine;
    Expect(tkLParen, "(");
    if (IsFileVariable()) {
      Next();
      F.File = Ref();
    }
    do {
      if (IsNumericStart()) {
        F.Items.push_back({Numeric(), true});
      } else if (IsStringStart()) {
        F.Items.push_back({String(), false});
      } else {
        const TokenCode next = Peek();
        if (IsVariableToken(next) || next == tkRoutineName) Refuse(msg::kTypeMismatch);
      }
      if (Peek() == tkComma) Next();
    } while (IsWriteItemToken(Peek()));
    Expect(tkRParen, ")");
    if (Peek() == tkSemicolon) Next();
  }

  void Read(bool newLine) {
    F.NewLine = newLine;
    Expect(tkLParen, "(");
    if (IsFileVariable()) {
      Next();
      F.File = Ref();
      if (Peek() == tkComma) Next();
    }
    Next();
    if (!IsVariableToken(In.Token)) Refuse(msg::kVariableExpected);
    const int type = In.Vars->Rec->VarType;
    if (!IsNumericType(type) && !IsStringType(type)) Refuse(msg::kCannotReadType);
    F.Target = Ref();
    F.StoreAt = Here();
    Expect(tkRParen, ")");
    if (Peek() == tkSemicolon) Next();
  }

  void For() {
    if (!IsVariableToken(Peek())) Refuse(msg::kVariableExpected);
    if (!IsNumericType(In.Vars->Rec->VarType)) Refuse(msg::kTypeMismatch);
    Next();
    F.Target = Ref();
    Expect(tkAssign, ":=");
    F.Expr = Numeric();
    F.StoreAt = Here();
    Next();
    if (In.Token != tkTO && In.Token != tkDOWNTO) Refuse(msg::kToDowntoExpected);
    F.Downward = In.Token == tkDOWNTO;
    F.Limit = Numeric();
    if (Peek() == tkSTEP) {
      Next();
      F.Step = Numeric();
    }
  }

  // Inside function F, "F :=" assigns its result. The text reader looks
  // for ":=" only when the name is the running routine's, but what follows
  // the name is fixed text: a call is a call in every routine, and only the
  // result statement depends on which routine runs.
  void RoutineStatement() {
    F.Word = In.TokenText;
    const RoutineRec named = *In.Routines.Rec;
    const TokenCode next = Peek();
    *In.Routines.Rec = named;
    const bool result = In.TokenText == In.Frame->Name.View();
    if (next == tkAssign && result) {
      Next();
      F.Form = RoutineForm::kResult;
      ResultValue();
      return;
    }
    // Any other routine's name before ":=" calls it, and the ":=" is then
    // the next statement's first token.
    if (next == tkAssign && !Checking) Abandon();
    const RoutineRec& routine = KnownRoutine();
    if (routine.RoutineKind == kSystemProcedure) {
      if (routine.SysProcId == kInc || routine.SysProcId == kDec) {
        IncOrDec(routine.SysProcId == kInc);
        return;
      }
      if (!Checking) Abandon();
    }
    F.CallIndex = CallOf();
  }

  // inc|dec "(" variable [ [ "," ] numeric ] ")"
  void IncOrDec(bool increment) {
    Guard guard(*this);
    F.Form = increment ? RoutineForm::kIncrement : RoutineForm::kDecrement;
    Expect(tkLParen, "(");
    Next();
    if (!IsVariableToken(In.Token)) Refuse(msg::kVariableExpected);
    if (!IsNumericType(In.Vars->Rec->VarType)) Refuse(msg::kTypeMismatch);
    F.Target = Ref();
    if (Peek() == tkComma) Next();
    if (IsNumericStart()) F.Expr = Numeric();
    F.StoreAt = Here();
    Expect(tkRParen, ")");
  }

  const DeclaredForCertain* Declared = nullptr;
};

// Reading the text to compile it: everything the reading changes is put
// back afterwards, and an error met on the way abandons the compilation.
class CompileScope {
 public:
  CompileScope(Interpreter& in, bool& compiling) : In(in), Compiling(compiling), State(in.SaveScanState()) {
    Compiling = true;
  }
  ~CompileScope() {
    Compiling = false;
    In.RestoreScanState(State);
  }
  CompileScope(const CompileScope&) = delete;
  CompileScope& operator=(const CompileScope&) = delete;

 private:
  Interpreter& In;
  bool& Compiling;
  ScanState State;
};

}  // namespace

void Compiler::Check(Interpreter& interpreter, Fragment& fragment, const DeclaredForCertain& declared) {
  fragment.Start = Pos{interpreter.LineNo, interpreter.Column};
  StatementReader reader(interpreter, fragment, declared);
  reader.Statement();
}

std::unique_ptr<CompiledStatement> Compiler::Statement() { return Compile(false); }
std::unique_ptr<CompiledStatement> Compiler::WhileCondition() { return Compile(true); }

std::unique_ptr<CompiledStatement> Compiler::Compile(bool conditionOnly) {
  Fragment fragment;
  fragment.Start = Pos{In.LineNo, In.Column};
  try {
    const CompileScope scope(In, Compiling);
    StatementReader compiler(In, fragment);
    if (conditionOnly)
      compiler.LoopCondition();
    else if (!compiler.Statement())
      return nullptr;
  } catch (const CompileAbandoned&) {
    return nullptr;
  }
  return std::make_unique<CompiledStatement>(std::move(fragment));
}

}  // namespace orlamek::compiled
