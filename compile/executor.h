// Runs compiled statements: one statement's form after its assumptions are
// checked (statements.cpp), the passes of a loop whose body is made of
// plain statements and IF statements of them, run inside the compiled code
// from its end statement on (loops.cpp), and calls of script routines whose
// bodies run inside the compiled code with their parameters in a frame of
// their own (routines.cpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "compile/compiled_statement.h"
#include "compile/compiler.h"
#include "compile/evaluator.h"
#include "compile/passages.h"
#include "compile/reg_code.h"
#include "compile/resolver.h"
#include "compile/statement_cache.h"

namespace orlamek::compiled {

// Counts for the benchmarks and tests: statements run compiled and from text.
struct RunCounts {
  std::uint64_t Compiled = 0;
  std::uint64_t Text = 0;
  std::uint64_t RoutineCalls = 0;  // calls whose body ran inside the compiled code
};

// A script routine's body as steps, for calls that run it inside the
// compiled code, with where each reference its statements name is found:
// in the call's frame (a parameter) or among the globals.
struct RoutineBody {
  struct Ref {
    std::int32_t Param = -1;  // the frame's record it names; -1: a global, reference Index of S
    CompiledStatement* S = nullptr;
    std::int32_t Index = 0;
    std::int16_t Type = 0;
  };
  std::vector<BodyStep> Steps;
  BodyProgram Program;
  std::vector<Ref> Refs;                      // in step order; Param indexes the frame's records
  std::vector<Fragment::Declaration> Locals;  // declared where it starts, in order
  int Params = 0;                             // its parameters, the first records of a call's frame
  int Records = 0;                            // the frame's records: its parameters, then its locals
  int MaxLevel = 0;  // the deepest nesting of guards the text holds inside the body, its IF parts' included
  int Loops = 0;     // its FOR loops, each with bounds of its own in a call's frame
  bool Known = false;
  bool Never = false;  // its parameters can never be held in a frame
  std::uint64_t Tries = 0;
  std::uint64_t NextTry = 1;
};

// A FOR loop's count in integers: its INTEGER or LONGINT control variable,
// stepped by a whole Step while it stays at or before Last, the last whole
// number the Limit lets the body run for.
struct ForCount {
  ForCount() = default;
  ForCount(VarRec* control, std::int64_t step, double limit)
      : Control(control),
        Step(step),
        Last(static_cast<std::int64_t>(
            std::clamp(step > 0 ? std::floor(limit) : std::ceil(limit), -0x1p40, 0x1p40))),
        Long(control->VarType == vtLongint) {}
  VarRec* Control = nullptr;
  std::int64_t Step = 0;
  std::int64_t Last = 0;
  bool Long = false;
};

// Whether a FOR loop of this control variable and step counts in integers
// (an INTEGER or LONGINT stepped by a whole step), which then gives what
// the Real arithmetic gives; the step's whole value.
inline bool CountsInIntegers(const VarRec& control, Real step, std::int64_t& whole) {
  return (control.VarType == vtLongint || control.VarType == vtInteger) && step.ToExactInteger(whole) &&
         whole != 0 && Fits32(whole);
}

// A FOR loop's limit and step, worked out by its head, for its passes;
// counted in integers where that gives the same (Counted).
struct ForBounds {
  Real Limit;
  Real Step;
  ForCount Count;
  bool Counted = false;
};

// A call's frame: its parameters' and locals' storage and records, as the
// text would store them, and the records its body's references stand for.
struct RoutineFrame {
  std::vector<std::unique_ptr<OwnedStorage>> Values;
  std::vector<ForBounds> Bounds;  // its body's FOR loops'
  std::vector<VarRec> Records;
  std::vector<VarRec*> Vars;
  const RoutineBody* Holds = nullptr;  // the body its records and references were made for
};

class Executor final : public RoutineCaller {
 public:
  Executor(Interpreter& interpreter, StatementCache& cache, RememberedPassages& passages, Compiler& compiler,
           RunCounts& counts)
      : In(interpreter), Cache(cache), Passages(passages), Compile(compiler), Counts(counts) {}

  // Runs the form when its assumptions hold; false, with nothing done, when not.
  bool RunStatement(CompiledStatement& s);
  bool CallRoutine(const Activation& a, const Call& call, CallCache& cache, const double* values) override;
  // Call `index` of the statement with its arguments' numbers worked out,
  // as the evaluator makes it (CallResult), its number; a script routine's
  // whose frame is laid out already at less cost.
  double CallWith(const Activation& a, std::int32_t index, const double* values);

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
  void RunDeclarations(const Activation& a);
  bool DeclareLocals(CompiledStatement& s);
  void StoreInitialValue(const Activation& a, const Fragment::Declaration& entry, void* value);
  // RETURN's and F := value's; `settle`: the scan then stands after it
  void StoreResult(const Activation& a, bool settle = true);
  void StoreRoutineResult(const Activation& a);  // the same, in a routine body run here

  // --- loops run inside the compiled code ---
  CompiledStatement* WhileCondition(Pos head) const;
  bool TryWhileCondition(Pos head);
  bool StepAndTest(const Fragment& end, VarRec& control, Pos head);
  // ENDFOR's step in Reals, its stop reported at `at`, and the test: whether the body runs again.
  bool StepInReals(VarRec& control, Real limit, Real step, Pos at);
  // What a body of steps ends at and may hold: a loop's (End, its end
  // statement) or a routine's (Routine).
  struct BodyRules {
    const CompiledStatement* End = nullptr;
    const RoutineRec* Routine = nullptr;
    int LoopEnd = 0;  // in a routine body, the end word of the loop whose body it is
  };
  bool BodySteps(Pos& at, const BodyRules& rules, int depth, std::vector<BodyStep>& steps, int& stop,
                 bool& returns);
  bool LoopSteps(Pos& at, CompiledStatement& head, const RoutineRec* routine, int depth,
                 std::vector<BodyStep>& steps);
  // A routine body's loops, run in its frame.
  bool OpenFrameFor(const Activation& a, ForBounds& bounds);
  bool NextFrameFor(const Activation& a, const ForBounds& bounds, Pos at);
  void OpenFrameLoop(const Activation& a);
  bool KnowBody(CompiledStatement& end, Pos from);
  // The records a loop body's statements stand for, each step's from Steps[step] on.
  struct BodyVars {
    std::vector<VarRec*> Records;
    std::vector<VarRec* const*> Steps;
    std::vector<std::size_t> First;  // where each step's records begin in Records
  };
  // The record lists of a loop run, held while it runs: the lists of the
  // loops running nest as they do, and each keeps its room for the next
  // run at its depth.
  class HeldVars {
   public:
    explicit HeldVars(Executor& x) : X(x) {
      if (X.VarListTop == X.VarLists.size()) X.VarLists.push_back(std::make_unique<BodyVars>());
      Vars = X.VarLists[X.VarListTop++].get();
    }
    ~HeldVars() { --X.VarListTop; }
    HeldVars(const HeldVars&) = delete;
    HeldVars& operator=(const HeldVars&) = delete;
    BodyVars& Get() const { return *Vars; }

   private:
    Executor& X;
    BodyVars* Vars;
  };
  // `running`: a statement of the body whose run in progress (the loop's
  // end, which runs the loop) has its records already.
  bool ResolveBody(const std::vector<BodyStep>& body, BodyVars& vars, const Activation* running = nullptr);
  void RunBody(const CompiledStatement& end, const BodyVars& resolved);
  // The body's or loop's program on the records its references stand for,
  // the statements of its top level at the nesting given; what it gave.
  RegOutcome RunBodyProgram(const std::vector<BodyStep>& steps, const BodyProgram& program,
                            VarRec* const* vars, int nesting, const ForCount* count = nullptr,
                            ForBounds* bounds = nullptr);
  // The loop `end` closes as one program (KnowBody first): a WHILE loop's
  // with its condition `test`, a FOR loop's without, a REPEAT loop's with
  // its UNTIL's (`end`) test last.
  void KnowLoop(CompiledStatement& end, CompiledStatement* test);
  void KnowRepeatLoop(CompiledStatement& end);
  void CountStep(const Fragment& statement) {
    if (In.StepBudget != 0) CountBudgetStep(statement);
  }
  void CountBudgetStep(const Fragment& statement);
  bool RunWhileLoop(CompiledStatement& end, Pos head);
  void RunForLoop(CompiledStatement& end, VarRec& control, Pos head);
  void RunRepeatLoop(const Activation& a);

  // --- routine bodies run inside the compiled code ---
  bool KnowRoutine(RoutineBody& body, const Call& call);
  bool HoldFrame(const RoutineBody& body, const Call& call, RoutineFrame& frame);
  bool FrameFits(const RoutineBody& body, int nesting) const;
  // `settle`: the scan is put after the call once it has run, as the text
  // leaves it; a body program's own calls leave it (nothing there reads it
  // before putting it where it is needed).
  bool RecallFrame(const Activation& a, const Call& call, const RoutineBody* body, const double* values,
                   bool settle);
  void RunRoutineBody(const RoutineBody& body, const Call& call, RoutineFrame& frame, int nesting,
                      bool settle);
  [[gnu::noinline, gnu::cold]] void StoreArgument(VarRec& parameter, double number, Pos at);
  // A call's frame, the next one up, in use while its call runs.
  class FrameScope {
   public:
    explicit FrameScope(std::size_t& top) : Top(top) { ++Top; }
    ~FrameScope() { --Top; }
    FrameScope(const FrameScope&) = delete;
    FrameScope& operator=(const FrameScope&) = delete;

   private:
    std::size_t& Top;
  };

  Interpreter& In;
  StatementCache& Cache;
  RememberedPassages& Passages;
  Compiler& Compile;
  RunCounts& Counts;
  Resolver Names{In};
  Evaluator Eval{In, *this};
  std::map<std::pair<std::uint32_t, std::uint16_t>, std::unique_ptr<RoutineBody>> Bodies;  // by body start
  std::vector<std::unique_ptr<RoutineFrame>> Frames;  // calls in progress, innermost last, and spares
  std::size_t FrameTop = 0;
  std::vector<std::unique_ptr<BodyVars>> VarLists;  // loop runs in progress, innermost last, and spares
  std::size_t VarListTop = 0;

  static constexpr std::size_t kMaxBody = 256;
  static constexpr int kMaxIfDepth = 8;
};

}  // namespace orlamek::compiled
