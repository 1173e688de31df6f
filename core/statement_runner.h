// The seam through which the interpreter hands statements to a faster way of
// running them. The statement loop, SkipBlock and the error report go through
// the runner the interpreter holds, and everything runs from the text when it
// holds none. The core owns these interfaces and knows nothing of what
// implements them; a runner is installed from outside the core.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/tokens.h"

namespace orlamek {

// Passages over text that is not to run always end at the same place for the
// same start and token sets, so a memory of them lets a later pass go straight
// to the end.
class PassageMemory {
 public:
  virtual ~PassageMemory() = default;
  // From the scan position with these sets: when the passage was made
  // before, puts the scan at its end (position and token) and answers true.
  virtual bool SkipRemembered(const TokenSet& stop, const TokenSet& open, const TokenSet& close) = 0;
  // A passage from (line, column) with these sets has just ended at the scan
  // position.
  virtual void RememberSkip(std::uint32_t line, std::uint16_t column, const TokenSet& stop,
                            const TokenSet& open, const TokenSet& close) = 0;
};

class StatementRunner {
 public:
  virtual ~StatementRunner() = default;
  // Runs the statement at the scan position, by whatever means the runner
  // has, and answers the token code of its first token, as the text's
  // dispatch (Interpreter::LiteralStatement) does.
  virtual int RunStatement() = 0;
  // A script error with this message is about to be reported at the scan
  // position. A runner that is only reading the text, not running it, leaves
  // by throwing a signal of its own: then nothing is reported.
  virtual void BeforeErrorReport(std::string_view message) { static_cast<void>(message); }
  // The runner's memory of passages, if it keeps one.
  virtual PassageMemory* Passages() { return nullptr; }
};

}  // namespace orlamek
