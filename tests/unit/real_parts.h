// A Real built from its parts, for tests that walk the format.
#pragma once

#include <cstdint>

#include "values/real48.h"

namespace orlamek::testing {

// A Real from its exponent byte, 39 fraction bits and sign.
inline Real MakeReal(int exponent, std::uint64_t fraction, bool negative) {
  Real::Bytes bytes{};
  const std::uint64_t word = static_cast<std::uint64_t>(exponent) |
                             (fraction & ((std::uint64_t{1} << 39) - 1)) << 8 |
                             (negative ? std::uint64_t{1} << 47 : 0);
  for (int i = 0; i < 6; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
  return Real::FromBytes(bytes);
}

}  // namespace orlamek::testing
