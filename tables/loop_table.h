// LOOP: one record per loop being executed, keyed by its nesting number.
// A record holds where each iteration resumes, where the loop is left once
// its closing statement has run, and for FOR the limit, step and control
// variable. Columns run to 256 (one past a 255-character line).
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/keyed_table.h"
#include "values/real48.h"

namespace orlamek {

struct LoopRec {
  static constexpr std::size_t RecSize = 57;

  std::int16_t Tag = 0;
  std::int16_t LoopId = 0;   // the loop level after entering the loop
  std::int16_t Kind = 0;     // token code of the opening statement: FOR, WHILE or REPEAT
  std::uint16_t LineNo = 0;  // where each new iteration resumes
  std::uint16_t Column = 0;
  std::uint16_t ExitLine = 0;  // just after the closing statement; 0 until it has run
  std::uint16_t ExitColumn = 0;
  Real Limit;                 // FOR only
  Real Step;                  // FOR only
  BoundedString<30> VarName;  // FOR only: the control variable
  std::int16_t VarLevel = 0;  // FOR only: the control variable's level
  // The statement block that ran the head, where the body runs; CONTINUE
  // ends the blocks above it. Lives in memory only, not in the file image.
  std::int32_t BlockLevel = 0;

  static int Compare(const LoopRec& a, const LoopRec& b) {
    if (const int order = CompareKey(a.Tag, b.Tag)) return order;
    return CompareKey(a.LoopId, b.LoopId);
  }
  void WriteTo(RecordWriter& out) const;
  void ReadFrom(RecordReader& in);
};

class LoopTable final : public KeyedTable<LoopRec> {
 public:
  using KeyedTable::KeyedTable;

  bool FindLoop(std::int16_t loopId) {
    Rec->LoopId = loopId;
    return Find();
  }

  bool DeleteLoop(std::int16_t loopId) {
    Rec->LoopId = loopId;
    return Delete();
  }
};

}  // namespace orlamek
