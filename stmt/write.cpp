// WRITE and WRITELN: a list of numeric and string items written to the
// console, or to the file of a TEXT variable named first. Numbers are always
// written in the 17-character form; commas between items are optional.
#include "core/interpreter.h"
#include "core/messages.h"
#include "values/type_codes.h"

namespace orlamek {

// A TEXT bound to the empty name writes through the console's own stream,
// so its output keeps its place among the console's.
void Interpreter::WriteText(TextFile* target, std::string_view text) {
  if (IoResult != 0) return;
  if (target == nullptr || (target->IsConsole() && target->IsOpenForWriting())) {
    Out << text;
  } else if (!target->IsOpenForWriting()) {
    PendIoCode(kIoNotOpenForOutput, target->FileName());
  } else if (const int code = target->Write(text)) {
    PendIoCode(code, target->FileName());
  }
}

bool Interpreter::IsWriteItemStart() { return IsWriteItemToken(PeekToken()); }

bool Interpreter::IsFileVariable() {
  const TokenCode next = PeekToken();
  return IsVariableToken(next) && Vars->Rec->VarType == vtText;
}

// write -> "(" [ text variable ] [ item { [ "," ] item } ] ")" [ ";" ]
void Interpreter::WriteStatement() { WriteItems(false); }

void Interpreter::WriteItems(bool newLine) {
  Expect(tkLParen, "(");
  TextFile* target = nullptr;
  if (IsFileVariable()) {
    NextToken();
    target = static_cast<TextFile*>(Vars->Rec->Value);
  }
  do {
    if (IsNumericStart()) {
      char text[Real::kFormattedWidth];
      EvalNumeric().Format(text);
      WriteText(target, std::string_view(text, sizeof text));
    } else if (IsStringStart()) {
      const FreshString text = EvalString();
      WriteText(target, text.View());
    } else {
      // A name that is neither numeric nor string (a BOOLEAN, a TEXT after
      // the first position, a procedure) can be neither written nor passed.
      const TokenCode next = PeekToken();
      if (IsVariableToken(next) || next == tkRoutineName) ReportError(msg::kTypeMismatch);
    }
    if (PeekToken() == tkComma) NextToken();
  } while (IsWriteItemStart());
  if (newLine) WriteText(target, LineEnd);
  Expect(tkRParen, ")");
  if (PeekToken() == tkSemicolon) NextToken();
}

void Interpreter::WritelnStatement() {
  if (PeekToken() == tkSemicolon) {
    WriteText(nullptr, LineEnd);
    NextToken();
    return;
  }
  WriteItems(true);
}

}  // namespace orlamek
