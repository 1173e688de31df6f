// PRC: every routine a script can call (its own routines, the built-in
// functions and the system procedures), keyed by upper-case name. Which
// fields mean something depends on RoutineKind; Store writes them all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tables/keyed_table.h"

namespace orlamek {

class Interpreter;

// The implementation of a built-in function: reads its arguments through
// the argument area, writes its result slot and sets BuiltinOk.
using BuiltinHandler = void (*)(Interpreter&);

// The values of RoutineRec::RoutineKind.
inline constexpr std::uint8_t kScriptRoutine = 0;
inline constexpr std::uint8_t kBuiltinFunction = 1;
inline constexpr std::uint8_t kSystemProcedure = 3;

struct RoutineRec {
  static constexpr std::size_t RecSize = 78;

  std::int16_t Tag = 0;
  BoundedString<30> Name;
  std::int16_t ParamCount = 0;       // -1 for a script routine whose header is not parsed yet
  std::uint16_t LineNo = 0;          // the header's line, then the line where the body starts
  std::uint16_t Column = 0;          // 1 before parsing, then where the body starts (up to 256)
  std::int16_t ResultType = 0;       // a function's result type code; 0 for a procedure
  std::uint8_t RoutineKind = 0;      // 0 script routine, 1 built-in function, 3 system procedure
  BoundedString<30> Spare;           // kept and written, never read by the interpreter
  BuiltinHandler Handler = nullptr;  // RoutineKind 1
  std::uint16_t HostRoutine = 0;     // RoutineKind 1 without a handler: the host's routine, from 1
  std::uint16_t SysProcId = 0;       // RoutineKind 3

  static int Compare(const RoutineRec& a, const RoutineRec& b) {
    if (const int order = CompareKey(a.Tag, b.Tag)) return order;
    return CompareKey(a.Name, b.Name);
  }
  void WriteTo(RecordWriter& out) const;
  void ReadFrom(RecordReader& in);
};

class RoutineTable final : public KeyedTable<RoutineRec> {
 public:
  using KeyedTable::KeyedTable;

  // The name is cut to its first 30 characters.
  bool FindRoutine(std::string_view name) {
    Rec->Name = name;
    return Find();
  }
};

}  // namespace orlamek
