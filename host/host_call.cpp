// Host routines inside a run: registered as built-ins are (so a script's
// call reads and converts their arguments exactly as a built-in's), and run
// through a HostCall whose every operation keeps the host's code free of
// the run's exceptions. What the routine asks for (a failed call, the end
// of the run, a stop for a value that cannot be stored) is acted on once it
// has returned.
#include <exception>
#include <new>
#include <string_view>

#include "base/run_end.h"
#include "core/scanner.h"
#include "host/hosted_interpreter.h"
#include "values/fresh_string.h"
#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {

namespace {

// Each public type and the type code the interpreter stores it under: the
// one list both directions read.
struct TypeCode {
  Type Kind;
  int Code;
};
constexpr TypeCode kTypeCodes[] = {
    {Type::Real, vtReal},   {Type::Integer, vtInteger}, {Type::Word, vtWord},
    {Type::Byte, vtByte},   {Type::LongInt, vtLongint}, {Type::String, vtString},
    {Type::PChar, vtPChar}, {Type::Boolean, vtBoolean},
};

}  // namespace

int TypeCodeOf(Type type) {
  for (const TypeCode& entry : kTypeCodes)
    if (entry.Kind == type) return entry.Code;
  return vtNone;
}

namespace {

Type TypeOfCode(int code) {
  for (const TypeCode& entry : kTypeCodes)
    if (entry.Code == code) return entry.Kind;
  return Type::None;
}

// A text as the language holds it: up to its first zero byte.
std::string_view AsLanguageText(std::string_view text) { return text.substr(0, text.find('\0')); }

// A PCHAR's storage, whether an argument's own block or a variable's
// record field (Interpreter::ByReferenceEntry) that holds it.
void* PCharBlock(void* entry, bool byReference) { return byReference ? *static_cast<void**>(entry) : entry; }

// Replaces the string of the PCHAR whose block `slot` holds.
void ReplacePChar(void*& slot, std::string_view text) {
  FreshString fresh(AsLanguageText(text));
  FreshString::Free(static_cast<char*>(slot));
  slot = fresh.Release();
}

// Stores `value` into storage of a value type, converted as an assignment
// converts it. A run-time stop the conversion gives (205, 207) or
// exhausted memory is noted in `state` for after the routine, and the
// storage keeps its value.
bool StoreValue(HostCall::State& state, int type, void*& storage, const Value& value) {
  try {
    if (IsNumericType(type)) {
      if (!IsNumericType(TypeCodeOf(value.Kind))) return false;
      StoreNumber(type, storage, Real::FromDouble(value.Number));
    } else if (type == vtString) {
      if (!IsStringType(TypeCodeOf(value.Kind))) return false;
      StoreString(storage, AsLanguageText(value.Text));
    } else if (type == vtPChar) {
      if (!IsStringType(TypeCodeOf(value.Kind))) return false;
      ReplacePChar(storage, value.Text);
    } else if (type == vtBoolean) {
      if (value.Kind != Type::Boolean) return false;
      StoreTruth(storage, value.Truth);
    } else {
      return false;
    }
    return true;
  } catch (const RunEnd& end) {
    if (state.StopCode == 0) state.StopCode = end.ExitCode;
  } catch (const std::bad_alloc&) {
    state.OutOfMemory = true;
  }
  return false;
}

// The value a variable's storage holds, of a value type.
std::optional<Value> ValueOf(int type, const void* storage) {
  if (IsNumericType(type)) return Value::OfNumber(ReadNumber(type, storage).ToDouble(), TypeOfCode(type));
  if (IsStringType(type)) return Value::OfText(ReadString(type, storage), TypeOfCode(type));
  if (type == vtBoolean) return Value::OfTruth(*static_cast<const std::uint8_t*>(storage) != 0);
  return std::nullopt;
}

}  // namespace

void HostedInterpreter::RegisterSysProcs() {
  Interpreter::RegisterSysProcs();
  for (std::size_t i = 0; i < Hosts.size(); ++i) {
    const HostDefinition& host = Hosts[i];
    DefineBuiltin(host.Name, TypeCodeOf(host.Result), nullptr, static_cast<std::uint16_t>(i + 1));
    for (const Parameter& parameter : host.Parameters)
      AddBuiltinParam(host.Name, TypeCodeOf(parameter.Kind), parameter.ByReference);
  }
}

void HostedInterpreter::RunHostRoutine(const RoutineRec& routine) {
  const HostDefinition& host = Hosts[routine.HostRoutine - 1];
  HostCall::State state(*this, host, Slots.BuiltinArgs);
  HostCall call(state);
  try {
    host.Routine(call);
  } catch (const std::bad_alloc&) {
    state.OutOfMemory = true;
  } catch (const std::exception& error) {
    state.EndMessage = error.what();
  } catch (...) {
    state.EndMessage = "host routine " + host.Name + " failed";
  }
  if (state.OutOfMemory) throw std::bad_alloc();
  if (state.StopCode != 0) RuntimeStop(state.StopCode);
  if (state.EndMessage) ReportHostEnd(*state.EndMessage);
  Slots.BuiltinOk = !state.Failed;
}

// --- the arguments ---

std::size_t HostCall::Count() const noexcept { return S.Host.Parameters.size(); }

Type HostCall::TypeOf(std::size_t index) const noexcept {
  return index < Count() ? S.Host.Parameters[index].Kind : Type::None;
}

double HostCall::Number(std::size_t index) const noexcept {
  const int type = TypeCodeOf(TypeOf(index));
  return IsNumericType(type) ? ReadNumber(type, S.Args[index]).ToDouble() : 0;
}

std::string_view HostCall::Text(std::size_t index) const noexcept {
  const Type kind = TypeOf(index);
  if (kind == Type::String) return ReadString(vtString, S.Args[index]);
  if (kind == Type::PChar)
    return ReadString(vtPChar, PCharBlock(S.Args[index], S.Host.Parameters[index].ByReference));
  return {};
}

bool HostCall::Truth(std::size_t index) const noexcept {
  return TypeOf(index) == Type::Boolean && *static_cast<const std::uint8_t*>(S.Args[index]) != 0;
}

namespace {

// The variable a by-reference argument names, as StoreValue takes it.
bool SetArgument(HostCall::State& state, std::size_t index, const Value& value) {
  if (index >= state.Host.Parameters.size() || !state.Host.Parameters[index].ByReference) return false;
  const int type = TypeCodeOf(state.Host.Parameters[index].Kind);
  void* entry = state.Args[index];
  if (type == vtPChar) return StoreValue(state, type, *static_cast<void**>(entry), value);
  return StoreValue(state, type, entry, value);
}

}  // namespace

bool HostCall::SetNumber(std::size_t index, double value) noexcept {
  return SetArgument(S, index, Value::OfNumber(value));
}

bool HostCall::SetText(std::size_t index, std::string_view value) noexcept {
  try {
    return SetArgument(S, index, Value::OfText(value));
  } catch (const std::bad_alloc&) {  // the copy of the text
    S.OutOfMemory = true;
    return false;
  }
}

bool HostCall::SetTruth(std::size_t index, bool value) noexcept {
  return SetArgument(S, index, Value::OfTruth(value));
}

// --- the result: into the slot of the result type, as a script function's ---

void HostCall::ReturnNumber(double value) noexcept {
  const int type = TypeCodeOf(S.Host.Result);
  if (!IsNumericType(type)) return;
  void* slot = S.In.Slots.NumberSlot(type);
  StoreValue(S, type, slot, Value::OfNumber(value));
}

void HostCall::ReturnText(std::string_view value) noexcept {
  try {
    if (S.Host.Result == Type::String)
      S.In.Slots.StringResult = AsLanguageText(value);
    else if (S.Host.Result == Type::PChar)
      S.In.StoreStringResult(vtPChar, FreshString(AsLanguageText(value)));
  } catch (const std::bad_alloc&) {
    S.OutOfMemory = true;
  }
}

void HostCall::ReturnTruth(bool value) noexcept {
  if (S.Host.Result == Type::Boolean) S.In.Slots.BoolResult = value;
}

// --- the ends it may ask for ---

void HostCall::Fail() noexcept { S.Failed = true; }

void HostCall::EndRun(std::string_view message) noexcept {
  try {
    if (!S.EndMessage) S.EndMessage.emplace(message);
  } catch (const std::bad_alloc&) {
    S.OutOfMemory = true;
  }
}

// --- the script's globals ---

namespace {

VarRec* FindGlobal(Interpreter& in, std::string_view name) {
  VarRec key;
  key.Level = -1;
  key.Name = UpperCase(name);
  return in.Vars->Lookup(key);
}

}  // namespace

std::optional<Value> HostCall::Global(std::string_view name) const {
  const VarRec* const var = FindGlobal(S.In, name);
  if (var == nullptr) return std::nullopt;
  return ValueOf(var->VarType, var->Value);
}

bool HostCall::SetGlobal(std::string_view name, const Value& value) noexcept {
  try {
    VarRec* const var = FindGlobal(S.In, name);
    return var != nullptr && StoreValue(S, var->VarType, var->Value, value);
  } catch (const std::bad_alloc&) {  // the upper-cased name
    S.OutOfMemory = true;
    return false;
  }
}

}  // namespace orlamek
