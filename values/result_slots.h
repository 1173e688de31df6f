// The result slots: where a function's result waits, one slot per result
// type, until the expression that called the function reads it; and the rest
// of the built-ins' calling convention, where their arguments are and whether
// they succeeded. One set per interpreter (the run sees them as the single
// slots of the process). Slots are never cleared between calls.
#pragma once

#include <cstdint>
#include <string_view>

#include "values/bounded_string.h"
#include "values/fresh_string.h"
#include "values/real48.h"
#include "values/type_codes.h"

namespace orlamek {

struct ResultSlots {
  Real RealResult;
  std::int16_t IntResult = 0;
  std::uint16_t WordResult = 0;
  std::uint8_t ByteResult = 0;
  std::int32_t LongResult = 0;
  BoundedString<255> StringResult;
  FreshString PCharResult;  // owns its string; every read hands out a copy
  bool BoolResult = false;
  std::uint8_t CharResult = 0;

  void* const* BuiltinArgs = nullptr;  // the argument area of the innermost call in progress
  bool BuiltinOk = false;              // set by a built-in: it computed its result

  // The slot of a numeric result type, in that type's storage form, so that
  // results are stored and read exactly as variables of the type are.
  void* NumberSlot(int type) {
    if (type == vtLongint) return &LongResult;  // the most frequent, first
    switch (type) {
      case vtReal: return &RealResult;
      case vtInteger: return &IntResult;
      case vtWord: return &WordResult;
      case vtByte: return &ByteResult;
      default: return &LongResult;
    }
  }
  Real ReadNumber(int type);
  // The characters of a STRING result, or of a PCHAR one for any other
  // string type.
  std::string_view StringView(int type) const {
    return type == vtString ? StringResult.View() : PCharResult.View();
  }
};

}  // namespace orlamek
