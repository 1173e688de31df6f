// PRM: the parameters of every routine, keyed by routine name and then by
// position (from 1), so one routine's parameters lie together in
// declaration order. Parameters are found by position, never by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tables/keyed_table.h"

namespace orlamek {

struct ParamRec {
  static constexpr std::size_t RecSize = 68;

  std::int16_t Tag = 0;
  BoundedString<30> Routine;
  std::uint8_t Position = 0;  // 1 for the first parameter
  BoundedString<30> Name;
  std::int16_t VarType = 0;  // a variable type code
  std::uint8_t ByRef = 0;    // 1: the argument is a variable passed by reference

  static int Compare(const ParamRec& a, const ParamRec& b) {
    if (const int order = CompareKey(a.Tag, b.Tag)) return order;
    if (const int order = CompareKey(a.Routine, b.Routine)) return order;
    return CompareKey(a.Position, b.Position);
  }
  void WriteTo(RecordWriter& out) const;
  void ReadFrom(RecordReader& in);
};

class ParamTable final : public KeyedTable<ParamRec> {
 public:
  using KeyedTable::KeyedTable;

  // The routine name is cut to its first 30 characters.
  bool FindParam(std::string_view routine, std::uint8_t position) {
    Rec->Routine = routine;
    Rec->Position = position;
    return Find();
  }
};

}  // namespace orlamek
