// LBL: the labels met while loading, keyed by label name and then by the
// routine whose body held them (empty outside routines). Store is the only
// operation used on it; nothing looks a label up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/keyed_table.h"

namespace orlamek {

struct LabelRec {
  static constexpr std::size_t RecSize = 66;

  std::int16_t Tag = 0;
  BoundedString<30> Name;     // without its closing colon
  BoundedString<30> Routine;  // the routine being loaded when the label was met
  std::uint16_t LineNo = 0;

  static int Compare(const LabelRec& a, const LabelRec& b) {
    if (const int order = CompareKey(a.Tag, b.Tag)) return order;
    if (const int order = CompareKey(a.Name, b.Name)) return order;
    return CompareKey(a.Routine, b.Routine);
  }
  void WriteTo(RecordWriter& out) const;
  void ReadFrom(RecordReader& in);
};

class LabelTable final : public KeyedTable<LabelRec> {
 public:
  using KeyedTable::KeyedTable;
};

}  // namespace orlamek
