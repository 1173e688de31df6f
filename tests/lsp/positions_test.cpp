// Byte columns and UTF-16 characters: ASCII one for one, UTF-8 sequences by
// the code units of their code point, and every byte of a malformed sequence
// one character, in both directions.
#include "lsp/positions.h"

#include <gtest/gtest.h>

#include <string>

namespace orlamek::lsp {
namespace {

struct Case {
  const char* Name;
  std::string Line;
  std::size_t Bytes;  // a prefix of the line, at a character's start
  int Units;
};

const Case kCases[] = {
    {"ascii", "  WRITELN(X)", 10, 10},
    {"empty prefix", "abc", 0, 0},
    {"two-byte letter", "'\xC3\xA9' X", 4, 3},
    {"three-byte sign", "\xE2\x9C\x93 X", 4, 2},
    {"four-byte emoji", "'\xF0\x9F\x98\x80' X", 6, 4},
    {"stray continuation", "\x80\x80 X", 3, 3},
    {"overlong form", "\xC0\xAF X", 3, 3},
    {"surrogate", "\xED\xA0\x80 X", 4, 4},
    {"cut sequence", "\xE2\x9C", 2, 2},
    {"past the end", "ab", 4, 4},
};

TEST(LspPositionsTest, ByteColumnsBecomeUtf16Characters) {
  for (const Case& c : kCases) EXPECT_EQ(Utf16Units(c.Line, c.Bytes), c.Units) << c.Name;
}

TEST(LspPositionsTest, Utf16CharactersBecomeByteColumns) {
  for (const Case& c : kCases) {
    if (c.Bytes > c.Line.size()) continue;  // past the end: no byte to stand at
    EXPECT_EQ(ByteOffset(c.Line, c.Units), c.Bytes) << c.Name;
  }
}

TEST(LspPositionsTest, APositionInsideACharacterStandsForIt) {
  const std::string line = "\xF0\x9F\x98\x80X";  // a surrogate pair, then X
  EXPECT_EQ(ByteOffset(line, 1), 0u);
  EXPECT_EQ(ByteOffset(line, 2), 4u);
  EXPECT_EQ(ByteOffset(line, 99), line.size());
}

TEST(LspPositionsTest, LinesEndAtLfOrCrLf) {
  const LineIndex lines("one\r\ntwo\nthree");
  ASSERT_EQ(lines.Count(), 3u);
  EXPECT_EQ(lines.Line(0), "one");
  EXPECT_EQ(lines.Line(1), "two");
  EXPECT_EQ(lines.Line(2), "three");
  EXPECT_EQ(lines.Line(3), "");
  EXPECT_EQ(lines.Offset(1, 2), 7u);
  EXPECT_EQ(lines.Offset(0, 50), 3u);  // the end of the line, before its CR LF
  EXPECT_EQ(lines.Offset(9, 0), lines.Text().size());
}

}  // namespace
}  // namespace orlamek::lsp
