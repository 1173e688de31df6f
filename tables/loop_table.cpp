// The file image of a LOOP record: Tag 0, LoopId 2, Kind 4, LineNo 6,
// Column 8, ExitLine 9, ExitColumn 11, Limit 12, Step 18, VarName 24,
// VarLevel 55.
#include "tables/loop_table.h"

namespace orlamek {

void LoopRec::WriteTo(RecordWriter& out) const {
  out.Int16(Tag);
  out.Int16(LoopId);
  out.Int16(Kind);
  out.UInt16(LineNo);
  out.Column(Column);
  out.UInt16(ExitLine);
  out.Column(ExitColumn);
  out.RealValue(Limit);
  out.RealValue(Step);
  out.String(VarName);
  out.Int16(VarLevel);
}

void LoopRec::ReadFrom(RecordReader& in) {
  Tag = in.Int16();
  LoopId = in.Int16();
  Kind = in.Int16();
  LineNo = in.UInt16();
  Column = in.Column();
  ExitLine = in.UInt16();
  ExitColumn = in.Column();
  Limit = in.RealValue();
  Step = in.RealValue();
  VarName = in.String<30>();
  VarLevel = in.Int16();
}

}  // namespace orlamek
