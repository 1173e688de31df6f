// CODE: one record per loaded source line, keyed by line number. A record
// only refers to its line's text; the interpreter core owns every text and
// the table never releases one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tables/keyed_table.h"

namespace orlamek {

struct SourceLine;

struct CodeRec {
  static constexpr std::size_t RecSize = 10;

  std::int16_t Tag = 0;
  std::int32_t LineNo = 0;           // 1 for the first line of the script
  const SourceLine* Text = nullptr;  // the line's text; none after loading from a file

  static int Compare(const CodeRec& a, const CodeRec& b) {
    if (const int order = CompareKey(a.Tag, b.Tag)) return order;
    return CompareKey(a.LineNo, b.LineNo);
  }
  void WriteTo(RecordWriter& out) const;
  void ReadFrom(RecordReader& in);
};

class CodeTable final : public KeyedTable<CodeRec> {
 public:
  using KeyedTable::KeyedTable;

  // On success Rec->Text is the line's text.
  bool FindLine(std::int32_t lineNo) {
    Rec->LineNo = lineNo;
    return Find();
  }

  // The caller sets Rec->Text first.
  void StoreLine(std::int32_t lineNo) {
    Rec->LineNo = lineNo;
    Store();
  }
};

}  // namespace orlamek
