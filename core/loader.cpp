// The loader: reads the whole script into CODE once, one record per line,
// recording labels (LBL) and routine starts (PRC) from the first words of
// lines, and checking that routines do not nest. ParseHeader reads a
// routine's header lazily, at its first run or call.

#include "base/file_bytes.h"
#include "core/interpreter.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "core/type_keywords.h"
#include "values/type_codes.h"

namespace orlamek {
namespace {

constexpr char kEndOfFileMark = 26;  // old editors append one; nothing after it counts

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";  // UTF-8's, written by some editors

std::vector<std::string> ScriptLines(std::string bytes) {
  std::vector<std::string> lines = UncutScriptLines(std::move(bytes));
  for (std::string& line : lines)
    if (line.size() > kMaxLineLength) line.resize(kMaxLineLength);
  return lines;
}

}  // namespace

std::vector<std::string> UncutScriptLines(std::string bytes) {
  if (std::string_view(bytes).substr(0, kByteOrderMark.size()) == kByteOrderMark)
    bytes.erase(0, kByteOrderMark.size());
  const std::size_t mark = bytes.find(kEndOfFileMark);
  if (mark != std::string::npos) bytes.resize(mark);
  return SplitLines(bytes);
}

bool IsRoutineEnd(std::string_view word) {
  return word == "ENDPROC" || word == "ENDFUNC" || word == "ENDROUTINE";
}

bool IsRoutineStart(std::string_view word) {
  return word == "PROCEDURE" || word == "FUNCTION" || word == "ROUTINE";
}

void Interpreter::LoadFile(const std::string& fileName) {
  ErrorFlag = false;
  DefRoutine.clear();
  LineNo = 0;
  Column = 0;
  Lines.clear();  // the texts of an earlier load
  Code.Clear();
  Labels = std::make_unique<LabelTable>("LBL");
  ReleaseAllVariables();
  Vars = std::make_unique<VarTable>("VAR");

  std::string bytes;
  bool read = true;
  if (Conventions.ScriptText != nullptr)
    bytes = *Conventions.ScriptText;
  else
    read = Conventions.ScriptFromInput ? ReadStreamBytes(In, bytes) : ReadFileBytes(fileName, bytes);
  if (!read) ReportError(msg::kErrorReadingFile + fileName);
  std::vector<std::string> texts = ScriptLines(std::move(bytes));
  Lines.reserve(texts.size());
  for (std::string& text : texts) {
    ++LineNo;
    LineText = text;  // for a report in the Unix form, which shows the line
    CheckLabel(text);
    CheckRoutineLine(text);
    Lines.push_back(std::make_unique<SourceLine>(SourceLine{std::move(text)}));
    Code.Rec->Text = Lines.back().get();
    Code.StoreLine(static_cast<std::int32_t>(LineNo));
  }
  LineCount = LineNo;
  LineText = {};
}

// A first word of two or more characters ending in ":" names a label.
void Interpreter::CheckLabel(std::string_view line) {
  std::uint16_t position = 1;
  const std::string word = GetWord(line, position, true, kBlanks);
  if (word.size() < 2 || word.back() != ':') return;
  Labels->Rec->Name = std::string_view(word).substr(0, word.size() - 1);
  Labels->Rec->Routine = DefRoutine;
  Labels->Rec->LineNo = static_cast<std::uint16_t>(LineNo);
  Labels->Store();
}

void Interpreter::CheckRoutineLine(std::string_view line) {
  std::uint16_t position = 1;
  const std::string word = GetWord(line, position, true, kBlanks);
  if (IsRoutineEnd(word)) {
    if (DefRoutine.empty()) ReportError(msg::kRoutineEndWithoutRoutine);
    DefRoutine.clear();
  } else if (IsRoutineStart(word)) {
    if (!DefRoutine.empty()) ReportError(msg::kCannotNestRoutines);
    const std::string name = GetWord(line, position, true, kHeaderDelims);
    RoutineRec& rec = *Routines.Rec;
    rec = RoutineRec{};
    rec.Name = name;
    rec.LineNo = static_cast<std::uint16_t>(LineNo);
    rec.Column = 1;
    rec.ParamCount = -1;
    rec.ResultType = vtNone;
    rec.RoutineKind = kScriptRoutine;
    Routines.Store();
    DefRoutine = std::string(name.substr(0, 30));
  }
}

// header -> (PROCEDURE | ROUTINE | FUNCTION) name [ "(" param { "," param } ")" ]
//           [ ":" type ]  (functions only)  [ ";" ] [ BEGIN ]
// param  -> name ":" type
void Interpreter::ParseHeader() {
  if (Routines.Rec->ParamCount != -1) return;
  RoutineRec routine = *Routines.Rec;
  NextToken();
  const bool isFunction = Token == tkFUNCTION;
  NextToken();
  if (PeekToken() == tkLParen) {
    NextToken();
    routine.ParamCount = 0;
    do {
      ++routine.ParamCount;
      ParamRec& param = *Params.Rec;
      param.Routine = routine.Name.View();
      param.Position = static_cast<std::uint8_t>(routine.ParamCount);
      if (PeekToken() == tkComma) NextToken();
      NextToken();
      param.Name = TokenText;
      Expect(tkColon, ":");
      NextToken();
      param.VarType = HeaderTypeCode(Token);
      if (param.VarType == vtNone) ReportError(msg::kUnknownType);
      param.ByRef = 0;
      Params.Store();
    } while (PeekToken() == tkComma);
    Expect(tkRParen, ")");
  } else {
    routine.ParamCount = 0;
  }
  if (isFunction) {
    Expect(tkColon, ":");
    NextToken();
    routine.ResultType = HeaderTypeCode(Token);
    if (routine.ResultType == vtNone) ReportError(msg::kUnknownType);
  }
  if (PeekToken() == tkSemicolon) NextToken();
  if (PeekToken() == tkBEGIN) NextToken();
  routine.LineNo = static_cast<std::uint16_t>(LineNo);
  routine.Column = Column;
  *Routines.Rec = routine;
  Routines.Store();
}

}  // namespace orlamek
