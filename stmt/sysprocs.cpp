// The system procedures: assign, reset, rewrite, append, close and eof for
// text files, inc and dec for numbers. Each reads its own arguments between
// the call's parentheses. File failures are never reported: they become the
// pending I/O code, which reset, rewrite, append and close hand to the
// script as their result. One table lists them for registration and for the
// checker's catalog.
#include <array>

#include "core/interpreter.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "stmt/sysproc_catalog.h"
#include "stmt/sysproc_ids.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {
namespace {

constexpr std::array kSysProcs = {
    SysProc{"assign", vtNone, kAssign, "F: TEXT, Name: STRING",
            "binds the file variable F to the file Name, closing a file it had open; opens nothing"},
    SysProc{"reset", vtByte, kReset, "F: TEXT",
            "opens the file of F for reading from its beginning; answers the I/O code (0: none)"},
    SysProc{"close", vtByte, kClose, "F: TEXT",
            "writes out and closes the file of F; answers the I/O code (0: none)"},
    SysProc{"append", vtByte, kAppend, "F: TEXT",
            "opens the existing file of F for writing after its end; answers the I/O code (0: none)"},
    SysProc{"rewrite", vtByte, kRewrite, "F: TEXT",
            "creates or empties the file of F and opens it for writing; answers the I/O code (0: none)"},
    SysProc{"eof", vtBoolean, kEof, "F: TEXT",
            "whether F has nothing more to read; also true while an I/O code is pending"},
    SysProc{"inc", vtNone, kInc, "X [, N]",
            "adds N, or 1, to the numeric variable X (truncated and wrapping for a whole-number X)"},
    SysProc{"dec", vtNone, kDec, "X [, N]",
            "subtracts N, or 1, from the numeric variable X (truncated and wrapping for a whole-number X)"},
};

}  // namespace

std::span<const SysProc> SysProcTable() { return kSysProcs; }

void Interpreter::RegisterSysProcs() {
  for (const SysProc& proc : kSysProcs) DefineSysProc(proc.Name, proc.ResultType, proc.Id);
}

// A parameter count of 2 only makes the call require "(" and ")".
void Interpreter::DefineSysProc(std::string_view name, int resultType, std::uint16_t number) {
  RoutineRec& rec = *Routines.Rec;
  rec = RoutineRec{};
  rec.Name = UpperCase(name);
  rec.ResultType = static_cast<std::int16_t>(resultType);
  rec.RoutineKind = kSystemProcedure;
  rec.SysProcId = number;
  rec.ParamCount = 2;
  Routines.Store();
}

bool Interpreter::ExecSysProc() {
  switch (Routines.Rec->SysProcId) {
    case kAssign: SysAssign(); break;
    case kReset: SysReset(); break;
    case kRewrite: SysRewrite(); break;
    case kAppend: SysAppend(); break;
    case kEof: SysEof(); break;
    case kClose: SysClose(); break;
    case kInc: SysInc(); break;
    case kDec: SysDec(); break;
    default: ReportError(msg::kSysProcNotImplemented);
  }
  return true;
}

// assign -> variable [ "," ] string; an open file is closed first.
void Interpreter::SysAssign() {
  NextToken();
  if (!IsVariableToken(Token)) ReportError(msg::kFileVaraibleExpected);
  const std::int16_t level = Vars->Rec->Level;
  const BoundedString<30> name = Vars->Rec->Name;
  if (PeekToken() == tkComma) NextToken();
  const FreshString fileName = EvalString();
  Vars->FindVar(level, name.View());
  if (Vars->Rec->VarType != vtText) ReportError(msg::kFileVaraibleExpected);
  TextFile& file = *static_cast<TextFile*>(Vars->Rec->Value);
  const std::string before(file.FileName());
  if (const int code = file.Bind(fileName.View())) PendIoCode(code, before);
}

void Interpreter::SysReset() { OpenTextFile(true, false); }
void Interpreter::SysRewrite() { OpenTextFile(false, false); }
void Interpreter::SysAppend() { OpenTextFile(false, true); }

// A failure replaces the pending code with its own; a success hands on
// whatever was pending.
void Interpreter::OpenTextFile(bool forReading, bool append) {
  NextToken();
  if (!IsVariableToken(Token)) ReportError(msg::kFileVariableExpected);
  if (Vars->Rec->VarType != vtText) ReportError(msg::kFileVaraibleExpected);
  TextFile& file = *static_cast<TextFile*>(Vars->Rec->Value);
  int code = kIoUnassigned;
  if (file.IsAssigned()) code = forReading ? file.OpenForReading() : file.OpenForWriting(append);
  if (code != 0) PendIoCode(code, file.FileName());
  HandPendingCode();
}

// The pending code becomes the call's result and is cleared; its subject
// stays known until the call statement sees whether the result was used.
void Interpreter::HandPendingCode() {
  Slots.ByteResult = static_cast<std::uint8_t>(IoResult);
  IoResult = 0;
}

void Interpreter::PendIoCode(int code, std::string_view subject) {
  IoResult = code;
  Witness.PendingSubject = subject;
}

// reset, rewrite, append and close called as statements drop their result:
// a failure they hand on is then one the script never saw.
void Interpreter::NoteDroppedResult() {
  const RoutineRec& routine = *Routines.Rec;
  if (routine.RoutineKind != kSystemProcedure || routine.ResultType != vtByte) return;
  if (Slots.ByteResult == 0 || Witness.Dropped.Code != 0) return;
  Witness.Dropped = IoWitness::Failure{Slots.ByteResult, Witness.PendingSubject};
}

// eof -> TEXT variable; true while a code is pending, and for a file not
// open for reading (104 then pending). Nothing is consumed.
void Interpreter::SysEof() {
  if (!IsFileVariable()) ReportError(msg::kFileVariableExpected);
  NextToken();
  Slots.BoolResult = AtEndOf(static_cast<TextFile*>(Vars->Rec->Value));
}

bool Interpreter::AtEndOf(TextFile* file) {
  InputSource* const source = ReadSource(file);
  const bool atEnd = source == nullptr || source->Peek() == InputSource::kEnd;
  if (source == &Console) PollStopSignal();
  return atEnd;
}

void Interpreter::SysClose() {
  if (!IsFileVariable()) ReportError(msg::kFileVariableExpected);
  NextToken();
  TextFile& file = *static_cast<TextFile*>(Vars->Rec->Value);
  const int code = file.IsOpen() ? file.Close() : kIoCloseNotOpen;
  if (code != 0) PendIoCode(code, file.FileName());
  HandPendingCode();
}

void Interpreter::SysInc() { IncOrDec(true); }
void Interpreter::SysDec() { IncOrDec(false); }

// inc|dec -> variable [ [ "," ] numeric ]
void Interpreter::IncOrDec(bool increment) {
  NextToken();
  if (!IsVariableToken(Token)) ReportError(msg::kVariableExpected);
  if (!IsNumericType(Vars->Rec->VarType)) ReportError(msg::kTypeMismatch);
  const std::int16_t level = Vars->Rec->Level;
  const BoundedString<30> name = Vars->Rec->Name;
  if (PeekToken() == tkComma) NextToken();
  const Real amount = IsNumericStart() ? EvalNumeric() : Real::FromInt(1);
  Vars->FindVar(level, name.View());
  AddToVariable(*Vars->Rec, increment ? amount : -amount);
}

// The amount is truncated before it is added to an integer variable, and
// the sum wraps around in the variable's width.
void Interpreter::AddToVariable(const VarRec& var, Real amount) {
  if (var.VarType == vtReal)
    StoreNumber(vtReal, var.Value, ReadNumber(vtReal, var.Value) + amount);
  else
    AddWrapped(var.VarType, var.Value, amount.Trunc());
}

}  // namespace orlamek
