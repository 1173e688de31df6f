// Day numbers of the Gregorian calendar, computed step by step in signed
// 32-bit integers: each intermediate result wraps as a 32-bit register would,
// so extreme day numbers give defined (if meaningless) dates.
#include "tables/date_converter.h"

namespace orlamek {

namespace {

// The 32-bit steps: the exact result reduced modulo 2^32 to the signed range.
constexpr std::int32_t Wrap(std::int64_t exact) { return static_cast<std::int32_t>(exact); }
constexpr std::int32_t Add(std::int32_t a, std::int32_t b) { return Wrap(std::int64_t{a} + b); }
constexpr std::int32_t Sub(std::int32_t a, std::int32_t b) { return Wrap(std::int64_t{a} - b); }
constexpr std::int32_t Mul(std::int32_t a, std::int32_t b) { return Wrap(std::int64_t{a} * b); }

}  // namespace

DateConverter::DateConverter() { ++Live; }

DateConverter::~DateConverter() { --Live; }

void DateConverter::DateToDayNumber(std::int16_t month, std::int16_t day, std::int16_t year,
                                    std::int32_t& dayNumber) const {
  const std::int32_t m = month;
  const std::int32_t d = day;
  const std::int32_t y = year;
  const std::int32_t l = m < 3 ? -1 : 0;  // from 16-bit inputs no step leaves 32 bits
  dayNumber = (1461 * (y + 4800 + l)) / 4 + (367 * (m - 2 - 12 * l)) / 12 - (3 * ((y + 4900 + l) / 100)) / 4 +
              d - 32075;
}

void DateConverter::DayNumberToDate(const std::int32_t& dayNumber, std::int16_t& month, std::int16_t& day,
                                    std::int16_t& year) const {
  std::int32_t l = Add(dayNumber, 68569);
  const std::int32_t n = Mul(4, l) / 146097;
  l = Sub(l, Add(Mul(146097, n), 3) / 4);
  const std::int32_t i = Mul(4000, Add(l, 1)) / 1461001;
  l = Add(Sub(l, Mul(1461, i) / 4), 31);
  const std::int32_t k = Mul(80, l) / 2447;
  day = static_cast<std::int16_t>(Sub(l, Mul(2447, k) / 80));
  l = k / 11;
  month = static_cast<std::int16_t>(Sub(Add(k, 2), Mul(12, l)));
  year = static_cast<std::int16_t>(Add(Add(Mul(100, Sub(n, 49)), i), l));
}

}  // namespace orlamek
