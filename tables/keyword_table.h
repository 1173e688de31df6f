// CMD: the language's keywords with the token code the scanner returns for
// each, keyed by upper-case word. Filled once at start-up, read by every
// scan of an identifier.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tables/keyed_table.h"

namespace orlamek {

struct KeywordRec {
  static constexpr std::size_t RecSize = 25;

  std::int16_t Tag = 0;
  BoundedString<20> Word;
  std::int16_t TokenCode = 0;

  static int Compare(const KeywordRec& a, const KeywordRec& b) {
    if (const int order = CompareKey(a.Tag, b.Tag)) return order;
    return CompareKey(a.Word, b.Word);
  }
  void WriteTo(RecordWriter& out) const;
  void ReadFrom(RecordReader& in);
};

class KeywordTable final : public KeyedTable<KeywordRec> {
 public:
  using KeyedTable::KeyedTable;

  // The word is cut to its first 20 characters; on success Rec->TokenCode is its code.
  bool FindKeyword(std::string_view word) {
    Rec->Word = word;
    return Find();
  }

  // The caller sets Rec->TokenCode first.
  void StoreKeyword(std::string_view word) {
    Rec->Word = word;
    Store();
  }
};

}  // namespace orlamek
