// LCL: the names of one routine call's local variables and by-value
// parameters, keyed by name. Each call owns one for exactly as long as its
// local scope lasts; its end removes every listed name from VAR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tables/keyed_table.h"

namespace orlamek {

struct LocalRec {
  static constexpr std::size_t RecSize = 33;

  std::int16_t Tag = 0;
  BoundedString<30> Name;

  static int Compare(const LocalRec& a, const LocalRec& b) {
    if (const int order = CompareKey(a.Tag, b.Tag)) return order;
    return CompareKey(a.Name, b.Name);
  }
  void WriteTo(RecordWriter& out) const;
  void ReadFrom(RecordReader& in);
};

class LocalTable final : public KeyedTable<LocalRec> {
 public:
  using KeyedTable::KeyedTable;

  // The name is cut to its first 30 characters.
  void StoreLocal(std::string_view name) {
    Rec->Name = name;
    Store();
  }
};

}  // namespace orlamek
