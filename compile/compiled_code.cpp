// The runner and its compile policy: which statements are compiled, when,
// and which of their forms are kept.
#include "compile/compiled_code.h"

#include "compile/body_steps.h"

namespace orlamek {

using compiled::CompiledStatement;

CompiledCode::CompiledCode(Interpreter& interpreter) : In(interpreter) {}

CompiledCode::~CompiledCode() = default;

void CompiledCode::BeforeErrorReport(std::string_view) {
  if (Compile.Reading()) throw compiled::CompileAbandoned{};
}

const compiled::Fragment* CompiledCode::FormAt(std::uint32_t line, std::uint16_t column) const {
  const CompiledStatement* const form = Cache.FormAt(compiled::Pos{line, column});
  return form != nullptr ? &form->Code : nullptr;
}

namespace {

bool OpensStatements(int kind) {
  return kind == tkIF || kind == tkFOR || kind == tkWHILE || kind == tkREPEAT;
}

}  // namespace

int CompiledCode::RunStatement() {
  const std::uint32_t line = In.LineNo;
  const std::uint16_t column = In.Column;
  if (line == 0 || line > In.LineCount) {
    Cache.Previous = nullptr;
    return In.LiteralStatement();
  }
  // The first token's code of a form that ran, or -1 when it did not hold.
  const auto ran = [this](CompiledStatement& code) {
    Cache.Previous = &code;
    if (!Run.RunStatement(code)) return -1;
    ++Runs.Compiled;
    return code.Code.Kind;
  };
  CompiledStatement* const code = Cache.Find(line, column);
  if (code != nullptr) {
    if (const int statement = ran(*code); statement >= 0) return statement;
    // A form that no longer holds may have been replaced by a newer one.
    CompiledStatement* const current = Cache.SlotAt(line, column).Code;
    if (current != code && current != nullptr) {
      code->Cache.Follow = nullptr;
      if (const int statement = ran(*current); statement >= 0) return statement;
    }
  }
  Cache.Previous = nullptr;
  ++Runs.Text;
  std::unique_ptr<CompiledStatement> fresh;
  compiled::StatementCache::Slot& slot = Cache.SlotAt(line, column);
  // A statement of MAIN is compiled the second time it runs from its text,
  // so that what runs once costs no compilation, and the routines it calls
  // have had their headers read; a statement of a called routine is
  // compiled the first time, so that a routine's first call, and the first
  // descent of a recursion, run compiled as its later calls do (a call of a
  // routine whose header is not read yet is compiled when it runs again). A
  // statement that calls a routine may run again before it ends: the
  // innermost run that ends first keeps its form.
  const bool seen = slot.Seen || In.Depth > 0;
  slot.Seen = true;
  if (seen && slot.Attempts < kMaxAttempts && slot.Pending < kMaxPending) {
    fresh = Compile.Statement();
    if (fresh == nullptr) ++slot.Attempts;
  }
  // A routine's statement that calls, or that opens statements of its own
  // (an IF, a loop), keeps its form before its text runs: the calls made
  // before its run ends may run it again, deeper (a recursion descending
  // for the first time), and run it from that form.
  if (fresh != nullptr && In.Depth > 0 && (fresh->Code.CallsRoutines || OpensStatements(fresh->Code.Kind))) {
    Cache.KeepAt(slot, std::move(fresh));
    return In.LiteralStatement();
  }
  if (fresh != nullptr) ++slot.Pending;
  const int statement = In.LiteralStatement();
  if (fresh != nullptr) {
    // The text ran without an error or a stop: its compiled form is kept.
    compiled::StatementCache::Slot& done = Cache.SlotAt(line, column);
    --done.Pending;
    Cache.KeepAt(done, std::move(fresh));
  }
  return statement;
}

bool CompiledCode::SkipRemembered(const TokenSet& stop, const TokenSet& open, const TokenSet& close) {
  return Remembered.SkipRemembered(stop, open, close);
}

// An IF part a call or a loop passes over the first time has its
// statements compiled there, in that scope, without running them: a
// routine or loop whose guard clause has never been taken, or a recursion
// descending for the first time (whose base case has not run yet), then
// runs inside the compiled code all the same. What MAIN passes over once,
// outside any loop, is not compiled.
void CompiledCode::RememberSkip(std::uint32_t line, std::uint16_t column, const TokenSet& stop,
                                const TokenSet& open, const TokenSet& close) {
  Remembered.RememberSkip(line, column, stop, open, close);
  if ((In.Depth > 0 || In.LoopLevel > 0) && open == compiled::kIfOpens && line != 0 && line <= In.LineCount)
    CompilePassedPart(compiled::Pos{line, column});
}

// The part's statements from `at` on, as far as they are plain statements
// and calls, with the RETURN, ELSE or ENDIF that ends it, or the statement
// that is neither. Each is compiled as if it were about to run: its names
// classify as they do here, and every run checks that again. The scan is
// put back where the passage left it.
void CompiledCode::CompilePassedPart(compiled::Pos at) {
  ScanState scan = In.SaveScanState();
  for (int n = 0; n < kMaxPartStatements; ++n) {
    compiled::StatementCache::Slot& found = Cache.SlotAt(at.Line, at.Column);
    CompiledStatement* code = found.Code;
    if (code == nullptr) {
      if (found.Attempts >= kMaxAttempts || found.Pending > 0) break;
      In.JumpTo(at.Line, at.Column);
      std::unique_ptr<CompiledStatement> fresh = Compile.Statement();  // reading adds no slot
      if (fresh == nullptr) {
        ++found.Attempts;
        break;
      }
      code = Cache.KeepAt(found, std::move(fresh));
    }
    const compiled::Fragment& f = code->Code;
    if (f.Kind == tkRETURN || f.Kind == tkELSE || f.Kind == tkENDIF || !(f.Plain || f.Kind == tkRoutineName))
      break;
    at = f.End;
  }
  In.RestoreScanState(scan);
}

}  // namespace orlamek
