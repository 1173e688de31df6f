// READ and READLN: one value into one variable, from the console or from the
// file of a TEXT variable named first. A number is the next run of
// characters above code 32 after passing over blanks and line ends; a STRING
// or PCHAR takes the rest of the line. READLN then passes over the rest of
// the line, READ leaves it. A line ends at CR (with an LF after it) or at a
// lone LF. While an I/O code is pending nothing is taken from the input and
// the variable receives 0 or an empty string.
#include <cstdint>
#include <optional>
#include <string>

#include "core/interpreter.h"
#include "core/messages.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {

namespace {

constexpr std::size_t kWholeTokenLimit = 32;
constexpr std::size_t kRealTokenLimit = 64;
constexpr std::size_t kPCharLineLimit = 999;
constexpr int kCR = 13;
constexpr int kLF = 10;

bool IsLineEnd(int c) { return c == kCR || c == kLF; }

// The next number token, or none when the input ends first. A token longer
// than `limit` comes back one character too long, so it cannot convert.
std::optional<std::string> ReadNumberToken(InputSource& in, std::size_t limit) {
  while (in.Peek() != InputSource::kEnd && in.Peek() <= ' ') in.Get();
  if (in.Peek() == InputSource::kEnd) return std::nullopt;
  std::string token;
  while (in.Peek() != InputSource::kEnd && in.Peek() > ' ') {
    const int c = in.Get();
    if (token.size() <= limit) token += static_cast<char>(c);
  }
  return token;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// whole -> [ "+" | "-" ] ( digits | "$" hexdigits ); decimal within the
// 32-bit signed range, up to 8 hexadecimal digits as a 32-bit pattern.
std::optional<std::int32_t> ParseWhole(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token[0] == '+' || token[0] == '-')) {
    negative = token[0] == '-';
    token.remove_prefix(1);
  }
  if (token.empty()) return std::nullopt;
  std::int64_t value = 0;
  if (token[0] == '$') {
    token.remove_prefix(1);
    if (token.empty() || token.size() > 8) return std::nullopt;
    std::uint32_t bits = 0;
    for (const char c : token) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      bits = bits << 4 | static_cast<std::uint32_t>(digit);
    }
    value = static_cast<std::int32_t>(bits);
    return static_cast<std::int32_t>(negative ? -value : value);  // -$80000000 is the pattern itself
  }
  for (const char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > std::int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

// The token's value, or none when it does not convert.
std::optional<Real> ConvertNumber(std::string_view token, bool whole, std::size_t limit) {
  if (token.size() > limit) return std::nullopt;
  if (whole) {
    const std::optional<std::int32_t> number = ParseWhole(token);
    if (!number) return std::nullopt;
    return Real::FromInt(*number);
  }
  const Real::ParseResult number = Real::Parse(token);
  if (!number.Ok) return std::nullopt;
  return number.Value;
}

// The characters up to the line end (left unread), at most `limit` kept; a
// longer line keeps its rest for the next read.
std::string ReadLineText(InputSource& in, std::size_t limit) {
  std::string text;
  while (text.size() < limit && in.Peek() != InputSource::kEnd && !IsLineEnd(in.Peek()))
    text += static_cast<char>(in.Get());
  return text;
}

void SkipRestOfLine(InputSource& in) {
  for (;;) {
    const int c = in.Get();
    if (c == InputSource::kEnd || c == kLF) return;
    if (c == kCR) {
      if (in.Peek() == kLF) in.Get();
      return;
    }
  }
}

}  // namespace

InputSource* Interpreter::ReadSource(TextFile* file) {
  if (IoResult != 0) return nullptr;
  if (file != nullptr && !file->IsOpenForReading()) {
    PendIoCode(kIoNotOpenForInput, file->FileName());
    return nullptr;
  }
  if (file == nullptr || file->IsConsole()) {
    Out.flush();
    return &Console;
  }
  return &file->Input();
}

// read -> ( READ | READLN ) "(" [ TEXT variable [ "," ] ] variable ")" [ ";" ]
void Interpreter::ReadStatement() { ReadItems(false); }
void Interpreter::ReadlnStatement() { ReadItems(true); }

void Interpreter::ReadItems(bool newLine) {
  Expect(tkLParen, "(");
  TextFile* file = nullptr;
  if (IsFileVariable()) {
    NextToken();
    file = static_cast<TextFile*>(Vars->Rec->Value);
    if (PeekToken() == tkComma) NextToken();
  }
  NextToken();
  if (!IsVariableToken(Token)) ReportError(msg::kVariableExpected);
  const int type = Vars->Rec->VarType;
  if (!IsNumericType(type) && !IsStringType(type)) ReportError(msg::kCannotReadType);
  ReadValue(file, newLine);
  Expect(tkRParen, ")");
  if (PeekToken() == tkSemicolon) NextToken();
}

void Interpreter::ReadValue(TextFile* file, bool newLine) {
  const int type = Vars->Rec->VarType;
  InputSource* const source = ReadSource(file);
  if (IsNumericType(type)) {
    Real value;
    const bool whole = type != vtReal;
    const std::size_t limit = whole ? kWholeTokenLimit : kRealTokenLimit;
    if (source != nullptr) {
      if (const auto token = ReadNumberToken(*source, limit)) {
        const std::optional<Real> number = ConvertNumber(*token, whole, limit);
        if (number)
          value = *number;
        else
          PendIoCode(kIoBadNumber, source == &Console ? kConsoleInputSubject : file->FileName());
      }
    }
    StoreNumber(type, Vars->Rec->Value, value);
  } else {
    const std::string line =
        source != nullptr ? ReadLineText(*source, type == vtString ? 255 : kPCharLineLimit) : std::string();
    if (type == vtString) {
      if (line.find('\0') != std::string::npos) ZeroInStrings = true;
      StoreString(Vars->Rec->Value, line);
    } else
      StorePChar(FreshString(line));
  }
  if (newLine && source != nullptr && IoResult == 0) SkipRestOfLine(*source);
  if (source == &Console) PollStopSignal();  // a signal during the wait ended the input early
}

}  // namespace orlamek
