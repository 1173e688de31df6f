// Compiled execution, the statement runner the interpreter is given. The
// statement loop asks here before it reads a statement from its text; a
// statement that has a compiled form whose assumptions hold runs from that
// form, and any other runs from its text. The second time a statement runs
// from its text it is compiled just before, and keeps the form once its text
// ran to the end without an error or a stop. The text stays the reference:
// both ways call the same operations for everything a statement does, and
// only the reading of the text differs.
//
// What a compiled statement assumes, and when it is checked (before each run,
// before the statement has any effect; a failed check runs the text instead):
// - every name it reads classifies as when it was compiled: a local of the
//   running call or a global, of the same type (resolver.h);
// - the nesting guards and the step budget the text would pass stay within
//   their bounds;
// - a loop end finds the kind of loop it closes; RETURN and a function
//   result find the running routine of the result type they were read for
//   (statements.cpp).
// A loop whose body declares no name runs its passes inside the compiled
// code (loops.cpp), and a call of a routine whose body is made of plain
// statements, IF statements, FOR and WHILE loops of them and RETURN runs
// it there too, its parameters in a frame of the call's own (routines.cpp).
// Keywords, routines and the text itself never change during a run. Where
// the text would stop or report an error, the node holds its position, and
// the scan is put there first. A token's text is not kept after a compiled
// statement: only the scanner that just set it reads it.
//
// Where each job lives: this file, the runner and its compile policy;
// statement_cache.h, the forms by position; compiler.h, the reading of a
// statement's text; resolver.h, names; evaluator.h, expressions and calls;
// executor.h with statements.cpp and loops.cpp, running forms and loops;
// passages.h, remembered passages; dump.h, a form as text.
#pragma once

#include "compile/executor.h"
#include "core/statement_runner.h"

namespace orlamek {

class CompiledCode final : public StatementRunner, public PassageMemory {
 public:
  explicit CompiledCode(Interpreter& interpreter);
  ~CompiledCode() override;
  CompiledCode(const CompiledCode&) = delete;
  CompiledCode& operator=(const CompiledCode&) = delete;

  // Runs the statement at the scan position, compiled where it can be;
  // answers the token code of its first token, as the text's dispatch does.
  int RunStatement() override;
  void BeforeErrorReport(std::string_view message) override;
  PassageMemory* Passages() override { return this; }
  bool SkipRemembered(const TokenSet& stop, const TokenSet& open, const TokenSet& close) override;
  void RememberSkip(std::uint32_t line, std::uint16_t column, const TokenSet& stop, const TokenSet& open,
                    const TokenSet& close) override;

  const compiled::RunCounts& Counts() const { return Runs; }
  // How many compiled forms the run keeps, those replaced included.
  std::size_t FormsKept() const { return Cache.Forms(); }
  // The compiled form of the statement whose text begins there, if any.
  const compiled::Fragment* FormAt(std::uint32_t line, std::uint16_t column) const;

 private:
  Interpreter& In;
  compiled::RunCounts Runs;
  compiled::StatementCache Cache{In};
  compiled::RememberedPassages Remembered{In};
  compiled::Compiler Compile{In};
  compiled::Executor Run{In, Cache, Remembered, Compile, Runs};

  void CompilePassedPart(compiled::Pos at);

  static constexpr int kMaxAttempts = 8;
  static constexpr int kMaxPartStatements = 16;
  static constexpr int kMaxPending = 64;
};

}  // namespace orlamek
