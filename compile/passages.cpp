// Remembered passages: by line, then by column and token sets.
#include "compile/passages.h"

#include "compile/compiled_statement.h"

namespace orlamek::compiled {

// On a miss the scan stays where it is, so the passage must still be made over the text.
bool RememberedPassages::SkipRemembered(const TokenSet& stop, const TokenSet& open, const TokenSet& close) {
  const Skip* const skip = SkipAt(Pos{In.LineNo, In.Column}, stop, open, close);
  if (skip == nullptr) return false;
  JumpOnto(In, skip->End, skip->EndToken);
  return true;
}

// Call this once the passage is made: `line` and `column` are where it began, while its end is
// read from where the scan stands now.
void RememberedPassages::RememberSkip(std::uint32_t line, std::uint16_t column, const TokenSet& stop,
                                      const TokenSet& open, const TokenSet& close) {
  if (line == 0 || line > In.LineCount) return;
  // Sized for the whole text at once: with 10 lines, 12 entries, so index 10 is valid.
  if (line >= Lines.size()) Lines.resize(std::size_t{In.LineCount} + 2u);
  Lines[line].push_back(Skip{column, stop, open, close, Pos{In.LineNo, In.Column}, In.Token});
}

// The pointer leads into the line's vector, so a later RememberSkip can leave it dangling.
const RememberedPassages::Skip* RememberedPassages::SkipAt(Pos at, const TokenSet& stop, const TokenSet& open,
                                                           const TokenSet& close) const {
  // Also covers the time before the first passage, when Lines is empty.
  if (at.Line >= Lines.size()) return nullptr;
  for (const Skip& skip : Lines[at.Line])
    if (skip.Column == at.Column && skip.Stop == stop && skip.Open == open && skip.Close == close)
      return &skip;
  return nullptr;
}

}  // namespace orlamek::compiled
