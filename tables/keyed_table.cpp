// The record-type-independent half of every table: creation with its own
// date converter, the scan cursor's reset and the date forwarding.
#include "tables/keyed_table.h"

namespace orlamek {

TableBase::TableBase(std::string_view name) : Dates(std::make_unique<DateConverter>()), TableName(name) {}

TableBase::~TableBase() = default;

void TableBase::Reset() {
  RecNo = 0;
  EndSeen = false;
}

std::int32_t TableBase::RecordNumber() const { return std::int32_t{RecNo} - 1; }

void TableBase::DateToDayNumber(std::int16_t month, std::int16_t day, std::int16_t year,
                                std::int32_t& dayNumber) const {
  if (Dates) Dates->DateToDayNumber(month, day, year, dayNumber);
}

void TableBase::DayNumberToDate(const std::int32_t& dayNumber, std::int16_t& month, std::int16_t& day,
                                std::int16_t& year) const {
  if (Dates) Dates->DayNumberToDate(dayNumber, month, day, year);
}

}  // namespace orlamek
