// Runs compiled statements: one statement's form after its assumptions are
// checked (statements.cpp), and the passes of a loop whose body is made of
// plain statements and IF statements of them, run inside the compiled code
// from its end statement on (loops.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "compile/compiled_statement.h"
#include "compile/compiler.h"
#include "compile/evaluator.h"
#include "compile/passages.h"
#include "compile/resolver.h"
#include "compile/statement_cache.h"

namespace orlamek::compiled {

// Counts for the benchmarks and tests: statements run compiled and from text.
struct RunCounts {
  std::uint64_t Compiled = 0;
  std::uint64_t Text = 0;
};

class Executor {
 public:
  Executor(Interpreter& interpreter, StatementCache& cache, RememberedPassages& passages, Compiler& compiler,
           RunCounts& counts)
      : In(interpreter), Cache(cache), Passages(passages), Compile(compiler), Counts(counts) {}

  // Runs the form when its assumptions hold; false, with nothing done, when not.
  bool RunStatement(CompiledStatement& s);

 private:
  bool StatementHolds(const Fragment& f) const;
  // `settle`: leave the scan where the statement's text ends. Inside a loop
  // run by the compiled code nothing reads the scan between statements (a
  // stop sets its own position first), so only the loop's end settles it.
  void Run(const Activation& a, bool settle = true);

  // One operation per statement kind of the statement list. Each answers
  // whether the scan is still to be put at the statement's end (the plain
  // kinds), or stands where the statement left it.
  bool RunEmpty(const Activation& a);
  bool RunAssignment(const Activation& a);
  bool RunWrite(const Activation& a);
  bool RunWriteln(const Activation& a);
  bool RunRead(const Activation& a);
  bool RunReadln(const Activation& a);
  bool RunRoutineStatement(const Activation& a);
  bool RunIf(const Activation& a);
  bool RunWhile(const Activation& a);
  bool RunWend(const Activation& a);
  bool RunFor(const Activation& a);
  bool RunEndfor(const Activation& a);
  bool RunRepeat(const Activation& a);
  bool RunUntil(const Activation& a);
  bool RunReturn(const Activation& a);
  bool RunEndRoutine(const Activation& a);
  void StoreResult(const Activation& a);  // RETURN's and F := value's

  // --- loops run inside the compiled code ---
  CompiledStatement* WhileCondition(Pos head) const;
  bool TryWhileCondition(Pos head);
  bool StepAndTest(const Fragment& end, VarRec& control, Pos head);
  bool BodySteps(Pos& at, const CompiledStatement* end, int depth, std::vector<BodyStep>& steps, int& stop);
  bool KnowBody(CompiledStatement& end, Pos from);
  bool ResolveBody(const CompiledStatement& end, std::vector<VarRec* const*>& vars);
  void RunBody(const CompiledStatement& end, const std::vector<VarRec* const*>& vars);
  void CountStep(const Fragment& statement) {
    if (In.StepBudget != 0) CountBudgetStep(statement);
  }
  void CountBudgetStep(const Fragment& statement);
  bool RunWhileLoop(CompiledStatement& end, Pos head);
  void RunForLoop(CompiledStatement& end, VarRec& control, Pos head);
  void RunRepeatLoop(const Activation& a);

  Interpreter& In;
  StatementCache& Cache;
  RememberedPassages& Passages;
  Compiler& Compile;
  RunCounts& Counts;
  Resolver Names{In};
  Evaluator Eval{In};

  static constexpr std::size_t kMaxBody = 256;
  static constexpr int kMaxIfDepth = 8;
};

}  // namespace orlamek::compiled
