// The table of built-in functions, open for reading: registration enters
// each into PRC and PRM, and the checker's catalog describes the same entries
// to editors (signature and summary), so the two cannot drift apart.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "tables/routine_table.h"
#include "values/type_codes.h"

namespace orlamek {

struct BuiltinParam {
  VarType Type = vtNone;  // vtNone: no further parameter
  bool ByRef = false;
  // The name a signature shows; every parameter is registered as "A".
  std::string_view Name;
};

// A built-in function of one REAL on a Real held as a double, for callers
// that hold it so: its result where that is decided without the handler;
// false, with nothing done, where the handler is to make it (with its
// stop, or the call's failure).
using RealDirect = bool (*)(double x, double& y);

struct Builtin {
  std::string_view Name;
  VarType ResultType;
  BuiltinHandler Handler;
  std::array<BuiltinParam, 3> Params;
  std::string_view Summary;     // one line of what the function does
  RealDirect Direct = nullptr;  // a function of one REAL: its double form, where it has one
};

// Every built-in function, in the order registration enters them.
std::span<const Builtin> BuiltinTable();

// The double form of the built-in with this handler; none for every other.
RealDirect DirectFormOf(BuiltinHandler handler);

}  // namespace orlamek
