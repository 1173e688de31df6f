// The file image of an LCL record: Tag 0, Name 2. Reading it back gives the
// same record.
#include "tables/local_table.h"

namespace orlamek {

void LocalRec::WriteTo(RecordWriter& out) const {
  out.Int16(Tag);
  out.String(Name);
}

void LocalRec::ReadFrom(RecordReader& in) {
  Tag = in.Int16();
  Name = in.String<30>();
}

}  // namespace orlamek
