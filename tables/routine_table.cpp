// The file image of a PRC record: Tag 0, Name 2, ParamCount 33, LineNo 35,
// Column 37, ResultType 38, RoutineKind 40, spare 41, Handler 72 (four zero
// bytes), SysProcId 76.
#include "tables/routine_table.h"

namespace orlamek {

void RoutineRec::WriteTo(RecordWriter& out) const {
  out.Int16(Tag);
  out.String(Name);
  out.Int16(ParamCount);
  out.UInt16(LineNo);
  out.Column(Column);
  out.Int16(ResultType);
  out.UInt8(RoutineKind);
  out.String(Spare);
  out.Reference();
  out.UInt16(SysProcId);
}

void RoutineRec::ReadFrom(RecordReader& in) {
  Tag = in.Int16();
  Name = in.String<30>();
  ParamCount = in.Int16();
  LineNo = in.UInt16();
  Column = in.Column();
  ResultType = in.Int16();
  RoutineKind = in.UInt8();
  Spare = in.String<30>();
  in.Reference();
  Handler = nullptr;
  SysProcId = in.UInt16();
}

}  // namespace orlamek
