// Numbers while compiled code works an expression out. A value is a Real
// held as a double (Real::ToDouble), worked on by the Real arithmetic on
// doubles; an integer program works on 64-bit integers below 2^40 in
// magnitude, and its operations give a result only when it is such an
// integer too, so every result is the one the Real arithmetic gives.
#pragma once

#include <cstdint>
#include <limits>

#include "values/real48.h"

namespace orlamek::compiled {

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
// The Real quotient of two integers where it is an integer itself, which
// the division then gives exactly; a zero on either side is left to the
// Real division (its stop, its zero).
inline std::int64_t ExactQuotient(std::int64_t x, std::int64_t y) {
  if (x == 0 || y == 0 || x % y != 0) return kNotExact;
  return x / y;
}
inline std::int64_t ExactRemainder(std::int64_t x, std::int64_t y) {
  if (!Fits32(x) || !Fits32(y) || y == 0) return kNotExact;
  return y == -1 ? 0 : x % y;
}

// x against y: negative, zero or positive, as the Reals they hold compare.
inline int Order(double x, double y) { return x < y ? -1 : y < x ? 1 : 0; }

// A Real's double as a 32-bit truncation toward zero, as Real::Trunc makes
// it, stop 207 included.
inline std::int32_t TruncOf(double x) {
  if (x > -2147483649.0 && x < 2147483648.0) return static_cast<std::int32_t>(x);
  return Real::OfDouble(x).Trunc();
}

}  // namespace orlamek::compiled
