// The file image of a VAR record: Tag 0, Level 2, Name 4, VarType 35,
// Value 37 (four zero bytes), IsArray 41, spares 42 and 46.
#include "tables/var_table.h"

namespace orlamek {

void VarRec::WriteTo(RecordWriter& out) const {
  out.Int16(Tag);
  out.Int16(Level);
  out.String(Name);
  out.Int16(VarType);
  out.Reference();
  out.UInt8(IsArray);
  out.UInt32(Spare1);
  out.UInt32(Spare2);
}

void VarRec::ReadFrom(RecordReader& in) {
  Tag = in.Int16();
  Level = in.Int16();
  Name = in.String<30>();
  VarType = in.Int16();
  in.Reference();
  Value = nullptr;
  IsArray = in.UInt8();
  Spare1 = in.UInt32();
  Spare2 = in.UInt32();
}

}  // namespace orlamek
