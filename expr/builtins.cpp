// The built-in functions: one table lists each with its result type, handler
// and parameters, and registration enters it into PRC and PRM; the names of
// the parameters and a summary are for editors only. A handler reads its
// arguments through the argument area, writes the result slot of its type
// and sets BuiltinOk, or clears it where its function is undefined.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/interpreter.h"
#include "core/scanner.h"
#include "expr/builtin_catalog.h"
#include "values/bounded_string.h"
#include "values/type_codes.h"

namespace orlamek {
namespace {

using StringValue = BoundedString<255>;

// Argument n (from 1) of the call in progress, in its parameter's storage
// form; for a by-reference parameter it is the caller's variable.
template <class T>
T& Argument(Interpreter& in, int n) {
  return *static_cast<T*>(in.Slots.BuiltinArgs[n - 1]);
}

void Succeed(Interpreter& in) { in.Slots.BuiltinOk = true; }

// --- mathematics ---

Real One() { return Real::FromInt(1); }

bool IsPositive(Real x) { return !x.IsZero() && !x.IsNegative(); }

Real Pi() { return Real::FromBytes({0x82, 0x21, 0xA2, 0xDA, 0x0F, 0x49}); }

Real Absolute(Real x) {
  Real::Bytes bytes = x.ToBytes();
  bytes[5] &= 0x7F;
  return Real::FromBytes(bytes);
}

Real Square(Real x) { return x * x; }

// The logarithms are undefined, not a stop, where Real::Ln would stop.
std::optional<Real> Logarithm(Real x) {
  if (!IsPositive(x)) return std::nullopt;
  return Real::Ln(x);
}

std::optional<Real> Logarithm10(Real x) {
  if (!IsPositive(x)) return std::nullopt;
  return Real::Ln(x) / Real::Ln(Real::FromInt(10));
}

std::optional<Real> Logarithm2(Real x) {
  if (!IsPositive(x)) return std::nullopt;
  return Real::Ln(x) / Real::Ln(Real::FromInt(2));
}

std::optional<Real> Tangent(Real x) {
  const Real cosine = Real::Cos(x);
  if (cosine.IsZero()) return std::nullopt;
  return Real::Sin(x) / cosine;
}

std::optional<Real> Cotangent(Real x) {
  const Real sine = Real::Sin(x);
  if (sine.IsZero()) return std::nullopt;
  return Real::Cos(x) / sine;
}

std::optional<Real> ArcSine(Real x) {
  if (Absolute(x) >= One()) return std::nullopt;
  return Real::ArcTan(x / Real::Sqrt(One() - x * x));
}

// Through the arc tangent the angle stays between -pi/2 and pi/2, so a
// negative x gives a negative angle; below -1 the square root stops the run.
std::optional<Real> ArcCosine(Real x) {
  if (x >= One() || x.IsZero()) return std::nullopt;
  return Real::ArcTan(Real::Sqrt(One() - x * x) / x);
}

template <Real (*Function)()>
void RealConstant(Interpreter& in) {
  in.Slots.RealResult = Function();
  Succeed(in);
}

template <Real (*Function)(Real)>
void RealFunction(Interpreter& in) {
  in.Slots.RealResult = Function(Argument<Real>(in, 1));
  Succeed(in);
}

// Fails the call where the function has no value.
template <std::optional<Real> (*Function)(Real)>
void PartialRealFunction(Interpreter& in) {
  const std::optional<Real> value = Function(Argument<Real>(in, 1));
  if (!value) return;
  in.Slots.RealResult = *value;
  Succeed(in);
}

// The double forms. Each gives what its handler gives where it decides
// alone: the processor's function on the Real's own double is what the
// handler rounds, and a result rounds alone when it is not halfway in 40
// bits and lies well inside the range (a result near its ends, or none,
// is the handler's to make, with its stop).
bool RoundedAlone(double value, double& rounded) {
  const double magnitude = std::fabs(value);
  if (magnitude > 0x1p-100 && magnitude < 0x1p100) return Real::RoundsAlone(value, rounded);
  if (value != 0.0) return false;  // NaN among them
  rounded = 0.0;
  return true;
}

double Exponential(double x) { return std::exp(x); }
double Sine(double x) { return std::sin(x); }
double Cosine(double x) { return std::cos(x); }
double ArcTangent(double x) { return std::atan(x); }

template <double (*Function)(double)>
bool Processor(double x, double& y) {
  return RoundedAlone(Function(x), y);
}

bool LogarithmOf(double x, double& y) { return x > 0.0 && RoundedAlone(std::log(x), y); }
bool RootOf(double x, double& y) { return x > 0.0 && RoundedAlone(std::sqrt(x), y); }
bool SquareOf(double x, double& y) { return Real::ProductRounds(x, x, y); }
bool AbsoluteOf(double x, double& y) {
  y = std::fabs(x);
  return true;
}

// Both truncate toward zero; outside 32 bits the run stops.
void Truncate(Interpreter& in) {
  in.Slots.LongResult = Argument<Real>(in, 1).Trunc();
  Succeed(in);
}

// A linear congruential generator over the 32-bit state; the high half of
// state × range is evenly spread over 0 .. range - 1.
void Random(Interpreter& in) {
  constexpr std::uint32_t kMultiplier = 134775813;
  const auto range = static_cast<std::uint16_t>(Argument<std::int32_t>(in, 1));  // its low 16 bits
  in.RandomState = in.RandomState * kMultiplier + 1;
  in.Slots.LongResult = static_cast<std::int32_t>((std::uint64_t{in.RandomState} * range) >> 32);
  Succeed(in);
}

// --- characters and strings ---

void Character(Interpreter& in) {
  in.Slots.CharResult = Argument<std::uint8_t>(in, 1);
  Succeed(in);
}

// The CHAR argument arrives as the code of its first character.
void Ordinal(Interpreter& in) {
  in.Slots.ByteResult = Argument<std::uint8_t>(in, 1);
  Succeed(in);
}

void Length(Interpreter& in) {
  in.Slots.ByteResult = Argument<StringValue>(in, 1).Length;
  Succeed(in);
}

void Copy(Interpreter& in) {
  const std::string_view text = Argument<StringValue>(in, 1).View();
  const std::size_t index = std::max<std::size_t>(Argument<std::uint8_t>(in, 2), 1);
  const std::size_t count = Argument<std::uint8_t>(in, 3);
  in.Slots.StringResult = index > text.size() ? std::string_view{} : text.substr(index - 1, count);
  Succeed(in);
}

// An index below 1 inserts at the front, one beyond the end appends; the
// variable keeps the first 255 characters.
void Insert(Interpreter& in) {
  const std::string_view source = Argument<StringValue>(in, 1).View();
  StringValue& target = Argument<StringValue>(in, 2);
  const std::string_view text = target.View();
  const int index = std::clamp<int>(Argument<std::int16_t>(in, 3), 1, static_cast<int>(text.size()) + 1);
  const auto at = static_cast<std::size_t>(index - 1);
  std::string result(text.substr(0, at));
  result.append(source).append(text.substr(at));
  target = result;
  Succeed(in);
}

// An index outside the string, or a count below 1, changes nothing; a count
// past the end removes the rest.
void Delete(Interpreter& in) {
  StringValue& target = Argument<StringValue>(in, 1);
  const int index = Argument<std::int16_t>(in, 2);
  const int count = Argument<std::int16_t>(in, 3);
  const std::string_view text = target.View();
  if (count > 0 && index > 0 && static_cast<std::size_t>(index) <= text.size()) {
    const auto at = static_cast<std::size_t>(index - 1);
    std::string result(text.substr(0, at));
    result.append(text.substr(std::min(at + static_cast<std::size_t>(count), text.size())));
    target = result;
  }
  Succeed(in);
}

void Position(Interpreter& in) {
  const std::string_view sub = Argument<StringValue>(in, 1).View();
  const std::string_view text = Argument<StringValue>(in, 2).View();
  const std::size_t found = sub.empty() ? std::string_view::npos : text.find(sub);
  in.Slots.ByteResult = found == std::string_view::npos ? 0 : static_cast<std::uint8_t>(found + 1);
  Succeed(in);
}

// The result is 0 or the position (from 1, leading blanks counted) of the
// first character that is not part of the number; a number beyond the range
// fails at its first character. The variable is 0 whenever the result is not.
void NumberFromText(Interpreter& in) {
  const std::string_view text = Argument<StringValue>(in, 1).View();
  std::uint16_t start = 1;
  SkipBlanks(text, start);
  const Real::ParseResult number = Real::Parse(text.substr(start - 1u));
  Argument<Real>(in, 2) = number.Value;
  in.Slots.IntResult = number.Ok ? std::int16_t{0} : static_cast<std::int16_t>(start + number.ErrorPos);
  Succeed(in);
}

void TextFromNumber(Interpreter& in) {
  char text[Real::kFormattedWidth];
  Argument<Real>(in, 1).Format(text);
  Argument<StringValue>(in, 2) = std::string_view(text, sizeof text);
  Succeed(in);
}

// --- the table ---

constexpr BuiltinParam ByValue(VarType type, std::string_view name) { return {type, false, name}; }
constexpr BuiltinParam ByReference(VarType type, std::string_view name) { return {type, true, name}; }

// A function of one REAL, with its double form where it has one.
constexpr Builtin RealBuiltin(std::string_view name, BuiltinHandler handler, RealDirect direct,
                              std::string_view summary) {
  return {name, vtReal, handler, {ByValue(vtReal, "X")}, summary, direct};
}

constexpr std::array kBuiltins = {
    Builtin{"pi", vtReal, &RealConstant<&Pi>, {}, "the number pi, 3.1415926536"},
    RealBuiltin("exp", &RealFunction<&Real::Exp>, &Processor<&Exponential>,
                "e to the power X; a result beyond the range of REAL stops the run"),
    RealBuiltin("sin", &RealFunction<&Real::Sin>, &Processor<&Sine>, "the sine of X (in radians)"),
    Builtin{"random",
            vtLongint,
            &Random,
            {ByValue(vtLongint, "N")},
            "the next number from 0 to N - 1 of the run's fixed sequence (the low 16 bits of N count)"},
    RealBuiltin("cos", &RealFunction<&Real::Cos>, &Processor<&Cosine>, "the cosine of X (in radians)"),
    RealBuiltin("ln", &PartialRealFunction<&Logarithm>, &LogarithmOf,
                "the natural logarithm of X; X of 0 or less stops the run"),
    RealBuiltin("log10", &PartialRealFunction<&Logarithm10>, nullptr,
                "the logarithm of X to base 10; X of 0 or less stops the run"),
    RealBuiltin("log2", &PartialRealFunction<&Logarithm2>, nullptr,
                "the logarithm of X to base 2; X of 0 or less stops the run"),
    RealBuiltin("abs", &RealFunction<&Absolute>, &AbsoluteOf, "X without its sign"),
    RealBuiltin("arctan", &RealFunction<&Real::ArcTan>, &Processor<&ArcTangent>,
                "the arc tangent of X, between -pi/2 and pi/2"),
    RealBuiltin("sqr", &RealFunction<&Square>, &SquareOf, "X times X"),
    RealBuiltin("sqrt", &RealFunction<&Real::Sqrt>, &RootOf,
                "the square root of X; a negative X stops the run"),
    RealBuiltin("tan", &PartialRealFunction<&Tangent>, nullptr,
                "sin X / cos X; stops the run where the cosine is 0"),
    RealBuiltin("cotan", &PartialRealFunction<&Cotangent>, nullptr,
                "cos X / sin X; stops the run where the sine is 0"),
    RealBuiltin("arcsin", &PartialRealFunction<&ArcSine>, nullptr,
                "the arc sine of X; X of 1 or more, or of -1 or less, stops the run"),
    RealBuiltin(
        "arccos", &PartialRealFunction<&ArcCosine>, nullptr,
        "arctan(sqrt(1 - X * X) / X), between -pi/2 and pi/2; X of 0, of 1 or more, or below -1 stops "
        "the run"),
    Builtin{"chr", vtChar, &Character, {ByValue(vtByte, "N")}, "the character with code N (chr(0) is empty)"},
    Builtin{"ord",
            vtByte,
            &Ordinal,
            {ByValue(vtChar, "C")},
            "the code of the first character of C, 0 for the empty text"},
    Builtin{"trunc",
            vtLongint,
            &Truncate,
            {ByValue(vtReal, "X")},
            "X truncated toward zero; beyond 32 bits the run stops"},
    Builtin{"round",
            vtLongint,
            &Truncate,
            {ByValue(vtReal, "X")},
            "X truncated toward zero, the same as trunc: round(2.7) is 2"},
    Builtin{"copy",
            vtString,
            &Copy,
            {ByValue(vtString, "S"), ByValue(vtByte, "Index"), ByValue(vtByte, "Count")},
            "up to Count characters of S from position Index on (an Index below 1 counts as 1)"},
    Builtin{"length", vtByte, &Length, {ByValue(vtString, "S")}, "the number of characters (bytes) of S"},
    Builtin{"insert",
            vtNone,
            &Insert,
            {ByValue(vtString, "Source"), ByReference(vtString, "S"), ByValue(vtInteger, "Index")},
            "puts Source into the variable S before position Index; S keeps at most 255 characters"},
    Builtin{"delete",
            vtNone,
            &Delete,
            {ByReference(vtString, "S"), ByValue(vtInteger, "Index"), ByValue(vtInteger, "Count")},
            "removes Count characters of the variable S from position Index on"},
    Builtin{"pos",
            vtByte,
            &Position,
            {ByValue(vtString, "Sub"), ByValue(vtString, "S")},
            "the position of the first Sub in S, 0 if there is none or Sub is empty"},
    Builtin{"val",
            vtInteger,
            &NumberFromText,
            {ByValue(vtString, "S"), ByReference(vtReal, "R")},
            "reads S as a number into the variable R: 0 if it is one, else the position of the first "
            "character that does not fit (R is then 0)"},
    Builtin{"str",
            vtNone,
            &TextFromNumber,
            {ByValue(vtReal, "X"), ByReference(vtString, "S")},
            "sets the variable S to X in the 17-character number form of WRITE"},
};
static_assert(kBuiltins.size() == 27);

}  // namespace

std::span<const Builtin> BuiltinTable() { return kBuiltins; }

RealDirect DirectFormOf(BuiltinHandler handler) {
  if (handler == nullptr) return nullptr;
  for (const Builtin& builtin : kBuiltins)
    if (builtin.Handler == handler) return builtin.Direct;
  return nullptr;
}

void Interpreter::RegisterBuiltins() {
  for (const Builtin& builtin : kBuiltins) {
    DefineBuiltin(builtin.Name, builtin.ResultType, builtin.Handler);
    for (const BuiltinParam& param : builtin.Params) {
      if (param.Type == vtNone) break;
      AddBuiltinParam(builtin.Name, param.Type, param.ByRef);
    }
  }
}

void Interpreter::DefineBuiltin(std::string_view name, int resultType, BuiltinHandler handler,
                                std::uint16_t hostRoutine) {
  RoutineRec& routine = *Routines.Rec;
  routine = RoutineRec{};
  routine.Name = UpperCase(name);
  routine.ResultType = static_cast<std::int16_t>(resultType);
  routine.RoutineKind = kBuiltinFunction;
  routine.ParamCount = 0;
  routine.Handler = handler;
  routine.HostRoutine = hostRoutine;
  Routines.Store();
}

// Each parameter is the routine's next one, named "A".
void Interpreter::AddBuiltinParam(std::string_view routine, int type, bool byRef) {
  const std::string name = UpperCase(routine);
  if (!Routines.FindRoutine(name)) return;
  RoutineRec& record = *Routines.Rec;
  ++record.ParamCount;
  Routines.Store();
  ParamRec& param = *Params.Rec;
  param.Routine = name;
  param.Position = static_cast<std::uint8_t>(record.ParamCount);
  param.Name = std::string_view("A");
  param.VarType = static_cast<std::int16_t>(type);
  param.ByRef = byRef ? 1 : 0;
  Params.Store();
}

}  // namespace orlamek
