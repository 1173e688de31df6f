// The file image of an LBL record: Tag 0, Name 2, Routine 33, LineNo 64.
// Reading it back gives the same record.
#include "tables/label_table.h"

namespace orlamek {

void LabelRec::WriteTo(RecordWriter& out) const {
  out.Int16(Tag);
  out.String(Name);
  out.String(Routine);
  out.UInt16(LineNo);
}

void LabelRec::ReadFrom(RecordReader& in) {
  Tag = in.Int16();
  Name = in.String<30>();
  Routine = in.String<30>();
  LineNo = in.UInt16();
}

}  // namespace orlamek
