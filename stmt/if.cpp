// IF, ELSE and ENDIF, and SkipBlock, the scan that passes over text that is
// not to run. A part that runs is a statement block of its own; a part that
// does not is read token by token without running anything, nested IF
// statements counted so that their ELSE and ENDIF are passed over whole.
#include "core/interpreter.h"
#include "core/messages.h"

namespace orlamek {

namespace {

const TokenSet kIfOpen{tkIF};
const TokenSet kEndIf{tkENDIF};
const TokenSet kElseOrEndIf{tkELSE, tkENDIF};

}  // namespace

// if -> IF condition [ BEGIN ] part [ ELSE part ] ENDIF
// On return the statement's ENDIF is the current token. A part left by
// CONTINUE or by the end of its routine ends the statement at once: nothing
// more of it runs or is passed over, and no ENDIF is looked for.
void Interpreter::IfStatement() {
  const bool condition = EvalCondition();
  if (PeekToken() == tkBEGIN) NextToken();
  RunIfParts(condition);
}

// The head has been read: runs the part the condition chose.
void Interpreter::RunIfParts(bool condition) {
  if (condition) {
    ExecuteBlock(kElseOrEndIf);
    if (Unwinding()) return;
    if (Token == tkELSE) SkipBlock(kEndIf, kIfOpen, kEndIf);
  } else {
    SkipBlock(kElseOrEndIf, kIfOpen, kEndIf);
    if (Token == tkELSE) {
      ExecuteBlock(kEndIf);
      if (Unwinding()) return;
    }
  }
  if (Token != tkENDIF) ReportError(msg::kEndifExpected);
}

// Nothing is evaluated, but every word is still classified and scanner
// errors in the passed-over text are reported as anywhere else.
// The same passage always ends at the same place, so a runner's memory of
// passages may remember where and go there directly.
void Interpreter::SkipBlock(const TokenSet& stop, const TokenSet& open, const TokenSet& close) {
  if (Token == tkEnd || Token == tkError || stop.Contains(Token)) return;
  if (Passages != nullptr && Passages->SkipRemembered(stop, open, close)) return;
  const std::uint32_t startLine = LineNo;
  const std::uint16_t startColumn = Column;
  int depth = 0;
  for (;;) {
    NextToken();
    if (Token == tkEnd || Token == tkError) return;
    if (open.Contains(Token)) {
      ++depth;
    } else if (close.Contains(Token)) {
      if (depth == 0) break;
      --depth;
    } else if (depth == 0 && stop.Contains(Token)) {
      break;
    }
  }
  if (Passages != nullptr) Passages->RememberSkip(startLine, startColumn, stop, open, close);
}

}  // namespace orlamek
