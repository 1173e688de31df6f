// A number while compiled code works an expression out: an integer below
// 2^40 in magnitude as itself, anything else as its Real. Both forms stand
// for the same Real, and the integer operations here give a result only when
// it is such an integer too, so every result is the one the Real arithmetic
// gives.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>

#include "values/real48.h"

namespace orlamek::compiled {

struct Num {
  std::int64_t Bits = 0;  // the integer, or the Real's six bytes
  bool IsInt = true;

  static Num OfInt(std::int64_t value) { return Num{value, true}; }
  static Num OfReal(Real value) {
    Num number{0, false};
    const Real::Bytes bytes = value.ToBytes();
    std::memcpy(&number.Bits, bytes.data(), bytes.size());
    return number;
  }
  Real AsReal() const {
    Real::Bytes bytes;
    std::memcpy(bytes.data(), &Bits, bytes.size());
    return Real::FromBytes(bytes);
  }
  Real ToReal() const { return IsInt ? Real::FromInt(Bits) : AsReal(); }
};

// A Real as a Num: an integer below 2^40 as itself.
inline Num AsNum(Real value) {
  std::int64_t whole = 0;
  return value.ToExactInteger(whole) ? Num::OfInt(whole) : Num::OfReal(value);
}

// What stands for "not an integer below 2^40" in the integer evaluation.
inline constexpr std::int64_t kNotExact = INT64_MIN;

inline bool Exact(std::int64_t value) {
  return value > -Real::kExactIntegerLimit && value < Real::kExactIntegerLimit;
}

inline bool Fits32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// The integer operations on integers below 2^40: the exact result when it is
// one too (so the Real operation gives it), else kNotExact. The remainder is
// kNotExact where the Real evaluation would truncate or stop.
inline std::int64_t ExactOrNot(std::int64_t result) { return Exact(result) ? result : kNotExact; }
inline std::int64_t ExactSum(std::int64_t x, std::int64_t y) { return ExactOrNot(x + y); }
inline std::int64_t ExactDifference(std::int64_t x, std::int64_t y) { return ExactOrNot(x - y); }
inline std::int64_t ExactProduct(std::int64_t x, std::int64_t y) {
  std::int64_t product = 0;
  return __builtin_mul_overflow(x, y, &product) ? kNotExact : ExactOrNot(product);
}
inline std::int64_t ExactRemainder(std::int64_t x, std::int64_t y) {
  if (!Fits32(x) || !Fits32(y) || y == 0) return kNotExact;
  return y == -1 ? 0 : x % y;
}

// x against y: negative, zero or positive.
inline int Order(const Num& x, const Num& y) {
  if (x.IsInt && y.IsInt) return x.Bits < y.Bits ? -1 : y.Bits < x.Bits ? 1 : 0;
  const Real a = x.ToReal();
  const Real b = y.ToReal();
  return a < b ? -1 : b < a ? 1 : 0;
}

}  // namespace orlamek::compiled
