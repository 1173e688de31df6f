// The file image of a CODE record: Tag 0, LineNo 2, Text 6 (four zero bytes).
// Reading it back gives the same record with no text.
#include "tables/code_table.h"

namespace orlamek {

void CodeRec::WriteTo(RecordWriter& out) const {
  out.Int16(Tag);
  out.Int32(LineNo);
  out.Reference();
}

void CodeRec::ReadFrom(RecordReader& in) {
  Tag = in.Int16();
  LineNo = in.Int32();
  in.Reference();
  Text = nullptr;
}

}  // namespace orlamek
