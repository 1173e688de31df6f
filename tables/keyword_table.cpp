// The file image of a CMD record: Tag 0, Word 2, TokenCode 23. Reading it
// back gives the same record.
#include "tables/keyword_table.h"

namespace orlamek {

void KeywordRec::WriteTo(RecordWriter& out) const {
  out.Int16(Tag);
  out.String(Word);
  out.Int16(TokenCode);
}

void KeywordRec::ReadFrom(RecordReader& in) {
  Tag = in.Int16();
  Word = in.String<20>();
  TokenCode = in.Int16();
}

}  // namespace orlamek
