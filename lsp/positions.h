// Where a script's bytes stand for an editor: the checker counts columns in
// bytes from 1, the protocol counts characters in UTF-16 code units from 0.
// A line is valid UTF-8 or not; each byte of a malformed sequence counts as
// one code unit, as an editor shows it as one replacement character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orlamek::lsp {

// The UTF-16 code units of the first `bytes` bytes of the line; bytes past
// its end count one each (a column just after the last character).
int Utf16Units(std::string_view line, std::size_t bytes);

// The byte offset where the character at `units` UTF-16 code units begins;
// a position inside a character stands for the character, and one past the
// end of the line for the end.
std::size_t ByteOffset(std::string_view line, int units);

// A text and its lines as the interpreter reads them: ended by LF or CR LF,
// the line end not part of the line.
class LineIndex {
 public:
  explicit LineIndex(std::string text = {});
  const std::string& Text() const { return Whole; }
  // Line n, counted from 0; empty past the last.
  std::string_view Line(std::size_t n) const;
  std::size_t Count() const { return Starts.size(); }
  // The offset in the text of a position (line from 0, UTF-16 character),
  // clamped to the text.
  std::size_t Offset(int line, int character) const;

 private:
  std::string Whole;
  std::vector<std::size_t> Starts;
};

}  // namespace orlamek::lsp
