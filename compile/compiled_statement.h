// A compiled statement: its code, which never changes, and beside it what
// its runs learn and keep (the last resolution of its names, the statement
// that followed it, a loop body's steps, a built-in call's argument storage).
// Every field of the cache is a cache: dropping it costs time, never meaning.
// An Activation is one run of a statement.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "compile/fragment.h"
#include "core/interpreter.h"
#include "tables/var_table.h"
#include "values/var_storage.h"

namespace orlamek::compiled {

struct CompiledStatement;
struct RoutineBody;

// One step of a loop or routine body run inside the compiled code: a
// statement, one that does nothing (ELSE, ENDIF) but counts as a statement
// run, an IF statement's condition (false: on at Target), or a jump to
// Target; in a routine body also RETURN and the routine's end word. A part
// not taken is no step: nothing reads the scan between steps (a stop puts
// it where the text would stand first), and where the body ends it is
// settled.
//
// A whole loop run as one program has three steps more: the stop-signal
// poll that begins each pass, a WHILE loop's test (false: the loop is left;
// the test counts as part of the WEND) and the end statement, which counts
// and goes back to the first step (a FOR loop's ENDFOR steps and tests its
// control variable first).
//
// A loop inside a routine's or loop's body is steps of the body, with its
// loop record stored and deleted as the text stores and deletes it: a
// WHILE loop opens its record (kLoopOpen), tests as an IF does (false: on
// at the record's removal, kLeaveLoop) and its WEND passes and goes back to
// the test; a REPEAT loop opens its record and its UNTIL tests as an IF
// does (false: back to the body's first step, true: on at the removal); a FOR
// loop's head stores the start, works the limit and step out into the
// frame's bounds Loop, opens the record and tests (kForOpen; false: on at
// Target), and its ENDFOR steps and tests (kForNext, on the FOR statement,
// its stop reported at At), back to Target while the loop goes on.
struct BodyStep {
  enum StepKind : std::uint8_t {
    kRun,
    kPass,
    kIf,
    kGoto,
    kReturn,
    kEnd,
    kPoll,
    kWhileTest,
    kLoopEnd,
    kForEnd,
    kLoopOpen,
    kForOpen,
    kForNext,
    kLeaveLoop
  };
  StepKind Kind = kRun;
  CompiledStatement* S = nullptr;
  std::int32_t Target = -1;
  int Depth = 0;          // the IF parts it is inside
  std::int32_t Loop = 0;  // kForOpen, kForNext: the frame's bounds it keeps
  Pos At;                 // kForNext: where its ENDFOR reports a stop
};

// A body of steps as one register program (reg_code.h), and where each
// step's instructions and references begin: its references among the
// body's, which are its statements' in step order.
struct BodyProgram {
  std::vector<RegInstruction> Code;
  std::vector<std::int32_t> StepStart;  // one more: the End
  std::vector<std::int32_t> StepEnd;
  std::vector<std::int32_t> FirstRef;
  std::vector<HeldReal> Held;  // a whole loop's (HoldReals)
};

// A built-in call's value arguments, kept from call to call while no run of
// the call is in progress (a routine called in an argument may run it again).
struct CallCache {
  std::vector<std::unique_ptr<OwnedStorage>> Values;
  bool Busy = false;
  RoutineBody* Body = nullptr;  // a script routine's, once looked up
};

struct RunCache {
  int Active = 0;  // runs in progress (a routine it calls may run it again)
  // The statement that followed it last time, and where.
  Pos FollowPos;
  CompiledStatement* Follow = nullptr;
  // The last resolution of the references, good while VAR has not changed
  // and the depth is the same.
  std::uint64_t ResolvedChanges = ~std::uint64_t{0};
  int ResolvedDepth = -2;
  std::vector<VarRec*> Resolved;
  // Each global reference's record once found: globals stay where they are
  // for the whole run.
  std::vector<VarRec*> Globals;
  std::vector<CallCache> Calls;  // one per call of the code
  VarRec* Control = nullptr;     // ENDFOR: the record of a global control variable, once found
  // A loop end: its body, from the loop's head on, as steps; none while
  // that is not known. The body's parts may not all have run yet, so tries
  // to know it go on, ever more seldom: BodyNextTry is the pass of the next.
  std::vector<BodyStep> Body;
  BodyProgram Program;  // the body's, once it is known
  // The whole loop as steps and as one program, passes one after another;
  // a WHILE loop's test is its first step.
  std::vector<BodyStep> Loop;
  BodyProgram LoopProgram;
  bool BodyKnown = false;
  bool BodyCalls = false;  // a step calls a script routine or runs a loop, which use the loop table too
  bool BodyLoops = false;  // a step runs a loop, which keeps the body from running step by step
  int BodyBounds = 0;      // its FOR loops, whose bounds each run of the loop keeps
  std::uint64_t BodyPasses = 0;
  std::uint64_t BodyNextTry = 1;
};

struct CompiledStatement {
  explicit CompiledStatement(Fragment code) : Code(std::move(code)) {
    Cache.Resolved.resize(Code.Refs.size());
    Cache.Globals.resize(Code.Refs.size());
    Cache.Calls.resize(Code.Calls.size());
  }

  const Fragment Code;
  RunCache Cache;
};

// One run of a compiled statement: its resolved variables, and the nesting
// the text holds at its start.
struct Activation {
  Activation(CompiledStatement& statement, VarRec* const* vars, int nesting)
      : S(statement), Vars(vars), Nesting(nesting) {}

  CompiledStatement& S;
  VarRec* const* Vars;
  int Nesting;

  const Fragment& F() const { return S.Code; }
  VarRec& Var(std::int32_t ref) const { return *Vars[ref]; }
  std::int64_t LongOf(std::int32_t ref) const { return *static_cast<const std::int32_t*>(Var(ref).Value); }
};

// The scan put where the text would stand: for a stop's position (SetPos;
// a report finds the line's text by its number), or to go on reading there
// (Jump, which fetches the line as well).
inline void SetPos(Interpreter& in, Pos at) {
  in.LineNo = at.Line;
  in.Column = at.Column;
}
inline void Jump(Interpreter& in, Pos at) { in.JumpTo(at.Line, at.Column); }
inline void JumpOnto(Interpreter& in, Pos at, int token) {
  in.JumpTo(at.Line, at.Column);
  in.Token = token;
}

}  // namespace orlamek::compiled
