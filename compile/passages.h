// The memory of passages over text not to run. SkipBlock's passage from one
// position with the same token sets always ends at the same place, for the
// text never changes during a run: once made, the next one goes straight to
// its end, and a loop run inside the compiled code steps over an IF part
// that is not taken the same way.
#pragma once

#include <cstdint>
#include <vector>

#include "compile/fragment.h"
#include "core/statement_runner.h"

namespace orlamek {
class Interpreter;
}

namespace orlamek::compiled {

class RememberedPassages final : public PassageMemory {
 public:
  explicit RememberedPassages(Interpreter& interpreter) : In(interpreter) {}

  struct Skip {
    std::uint16_t Column;
    TokenSet Stop, Open, Close;
    Pos End;
    int EndToken;
  };

  bool SkipRemembered(const TokenSet& stop, const TokenSet& open, const TokenSet& close) override;
  void RememberSkip(std::uint32_t line, std::uint16_t column, const TokenSet& stop, const TokenSet& open,
                    const TokenSet& close) override;
  // The passage from `at` with these sets, if one was made.
  const Skip* SkipAt(Pos at, const TokenSet& stop, const TokenSet& open, const TokenSet& close) const;

 private:
  Interpreter& In;
  std::vector<std::vector<Skip>> Lines;  // by line number
};

}  // namespace orlamek::compiled
