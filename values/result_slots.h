// The result slots: where a function's result waits, one slot per result
// type, until the expression that called the function reads it. One set per
// interpreter (the run sees them as the single slots of the process).
#pragma once

#include <cstdint>

#include "values/bounded_string.h"
#include "values/fresh_string.h"
#include "values/real48.h"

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

  // The numeric slot of a numeric result type, as a Real.
  Real ReadNumber(int type) const;
};

}  // namespace orlamek
