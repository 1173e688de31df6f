// DateConverter: turns calendar dates into consecutive day numbers and back
// (1 January 2000 is day 2451545), in signed 32-bit arithmetic that truncates
// toward zero. Every table owns one; LiveDateConverters counts the converters
// that exist in the process at any moment.
#pragma once

#include <atomic>
#include <cstdint>

namespace orlamek {

class DateConverter {
 public:
  DateConverter();
  virtual ~DateConverter();
  DateConverter(const DateConverter&) = delete;
  DateConverter& operator=(const DateConverter&) = delete;

  virtual void DateToDayNumber(std::int16_t month, std::int16_t day, std::int16_t year,
                               std::int32_t& dayNumber) const;
  virtual void DayNumberToDate(const std::int32_t& dayNumber, std::int16_t& month, std::int16_t& day,
                               std::int16_t& year) const;

  // The one process-wide count: converters constructed and not yet
  // destroyed, kept in 16 bits; atomic, as engines on other threads make
  // and destroy tables at the same time.
  static std::uint16_t LiveDateConverters() { return Live.load(std::memory_order_relaxed); }

 private:
  static inline std::atomic<std::uint16_t> Live{0};
};

}  // namespace orlamek
