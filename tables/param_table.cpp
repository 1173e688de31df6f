// The file image of a PRM record: Tag 0, Routine 2, Position 33, Name 34,
// VarType 65, ByRef 67.
#include "tables/param_table.h"

namespace orlamek {

void ParamRec::WriteTo(RecordWriter& out) const {
  out.Int16(Tag);
  out.String(Routine);
  out.UInt8(Position);
  out.String(Name);
  out.Int16(VarType);
  out.UInt8(ByRef);
}

void ParamRec::ReadFrom(RecordReader& in) {
  Tag = in.Int16();
  Routine = in.String<30>();
  Position = in.UInt8();
  Name = in.String<30>();
  VarType = in.Int16();
  ByRef = in.UInt8();
}

}  // namespace orlamek
