// VAR: every variable that exists, keyed by scope level and upper-case name;
// globals (level -1) sort before every local. A record refers to its value's
// storage, which the expression layer owns: the table releases only records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tables/keyed_table.h"

namespace orlamek {

struct VarRec {
  static constexpr std::size_t RecSize = 50;

  std::int16_t Tag = 0;
  std::int16_t Level = 0;  // -1 global; else the call depth the variable belongs to
  BoundedString<30> Name;
  std::int16_t VarType = 0;  // a variable type code
  void* Value = nullptr;     // the value's storage; none after loading from a file
  std::uint8_t IsArray = 0;
  std::uint32_t Spare1 = 0;  // kept and written, never read by the interpreter
  std::uint32_t Spare2 = 0;

  static int Compare(const VarRec& a, const VarRec& b) {
    if (const int order = CompareKey(a.Tag, b.Tag)) return order;
    if (const int order = CompareKey(a.Level, b.Level)) return order;
    return CompareKey(a.Name, b.Name);
  }
  void WriteTo(RecordWriter& out) const;
  void ReadFrom(RecordReader& in);
};

class VarTable final : public KeyedTable<VarRec> {
 public:
  using KeyedTable::KeyedTable;

  // The name is cut to its first 30 characters.
  bool FindVar(std::int16_t level, std::string_view name) {
    Rec->Level = level;
    Rec->Name = name;
    return Find();
  }

  // Removes the record only; the value's storage stays with its owner.
  bool DeleteVar(std::int16_t level, std::string_view name) {
    Rec->Level = level;
    Rec->Name = name;
    return Delete();
  }
};

}  // namespace orlamek
