// A body's or loop's program run over the records its references stand
// for, with what the registers leave to the statements' own forms. Inline,
// so that a call's body, run on every call, enters its program straight
// from the call.
#pragma once

#include "compile/executor.h"

namespace orlamek::compiled {

// A FOR loop's step and test in integers, which give what the Real
// arithmetic gives while the count stays within the variable's type:
// whether the body runs again, the loop is left, or (kRegBail) the step is
// left to the Real arithmetic.
inline RegOutcome CountOn(const ForCount& count) {
  VarRec& control = *count.Control;
  std::int64_t next = 0;
  if (count.Long) [[likely]] {
    auto* const value = static_cast<std::int32_t*>(control.Value);
    // The sum is taken in 64 bits, so a step past the 32-bit range shows up in the check below
    // instead of wrapping.
    next = std::int64_t{*value} + count.Step;
    // Leaving before the store keeps the old value in the control variable, so the Real arithmetic
    // can take the same step again from the start.
    if (!Fits32(next)) return kRegBail;
    *value = static_cast<std::int32_t>(next);
  } else {
    next = ReadInteger(control.VarType, control.Value) + count.Step;
    // The same rule for the shorter types: 32767 with a step of 1 gives 32768, which bails with
    // 32767 still stored.
    if (next < INT16_MIN || next > INT16_MAX) return kRegBail;
    StoreIntegerBits(control.VarType, control.Value,
                     static_cast<std::uint32_t>(static_cast<std::int32_t>(next)));
  }
  // The sign of the step picks the comparison, and a step of 0 takes the downward one. With step 2
  // and last value 10, a control at 9 has already become 11 when the loop is left.
  return (count.Step > 0 ? next <= count.Last : next >= count.Last) ? kRegTrue : kRegFalse;
}

inline RegOutcome Executor::RunBodyProgram(const std::vector<BodyStep>& steps, const BodyProgram& program,
                                           VarRec* const* vars, int nesting, const ForCount* count,
                                           ForBounds* bounds) {
  // What the registers leave to the statements' own forms.
  class Host {
   public:
    Host(Executor& executor, const std::vector<BodyStep>& steps, const BodyProgram& program,
         VarRec* const* vars, int nesting, const ForCount* count, ForBounds* bounds)
        : X(executor),
          Steps(steps),
          Program(program),
          Vars(vars),
          Nesting(nesting),
          Count(count),
          Bounds(bounds) {}
    // The tally reaches the shared counts once, when the run ends, and also when an exception
    // leaves it.
    ~Host() { X.Counts.Compiled += Ran; }
    // A copy would add the same tally a second time when destroyed.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void Counted() { ++Ran; }
    // Runs the whole step from its statement's own form and answers the instruction to go on at.
    // With a StepEnd of 12, a test or RETURN resumes at 11, its last instruction, and any other
    // statement at 12, past the step.
    const RegInstruction* GiveUp(const RegInstruction& op, std::int64_t* ir) {
      const auto step = static_cast<std::size_t>(op.Step);
      const Activation a = At(step);
      switch (Steps[step].Kind) {
        case BodyStep::kIf:
        case BodyStep::kWhileTest:
          // The answer goes into the first integer register, for the step's closing instruction to
          // act on.
          ir[0] = X.Eval.Condition(a, a.F().Expr) ? 1 : 0;
          return Program.Code.data() + Program.StepEnd[step] - 1;  // its Branch or LeaveIfFalse
        case BodyStep::kReturn:
          X.StoreRoutineResult(a);
          ++Ran;
          return Program.Code.data() + Program.StepEnd[step] - 1;  // its End
        default: break;
      }
      X.Run(a, false);
      ++Ran;
      return Program.Code.data() + Program.StepEnd[step];
    }
    // Answers true when the body is finished, by RETURN or its end, and false when the program
    // goes on.
    bool Step(const RegInstruction& op) {
      const auto step = static_cast<std::size_t>(op.Step);
      ++Ran;
      switch (Steps[step].Kind) {
        case BodyStep::kReturn: X.StoreRoutineResult(At(step)); return true;
        case BodyStep::kEnd: return true;
        case BodyStep::kLoopOpen: X.OpenFrameLoop(At(step)); return false;
        case BodyStep::kLeaveLoop: X.In.LeaveLoop(); return false;
        default: X.Run(At(step), false); return false;
      }
    }
    bool Condition(const RegInstruction& op) {
      const auto step = static_cast<std::size_t>(op.Step);
      const Activation a = At(step);
      switch (Steps[step].Kind) {
        // Opening a FOR loop fills the bounds that its later steps read, so it must come before
        // them.
        case BodyStep::kForOpen: return X.OpenFrameFor(a, Bounds[Steps[step].Loop]);
        default: return X.Eval.Condition(a, a.F().Expr);
      }
    }
    bool Stopping() const { return X.In.StopSignalled(); }
    void Poll() { X.In.PollStopSignal(); }
    void At(Pos at) { SetPos(X.In, at); }
    double CallResult(const RegInstruction& op) {
      return X.Eval.CallResult(At(static_cast<std::size_t>(op.Step)), static_cast<std::int32_t>(op.I));
    }
    double CallWith(const RegInstruction& op, const double* values) {
      return X.CallWith(At(static_cast<std::size_t>(op.Step)), static_cast<std::int32_t>(op.I), values);
    }
    bool Builtin(const RegInstruction& op, double x, double& y) {
      return X.Eval.BuiltinDirect(At(static_cast<std::size_t>(op.Step)), static_cast<std::int32_t>(op.I), x,
                                  y);
    }
    void* Result(int type) { return X.In.Slots.NumberSlot(type); }
    // Without an integer count, every step is left to the Real arithmetic.
    RegOutcome ForNext() { return Count != nullptr ? CountOn(*Count) : kRegBail; }
    RegOutcome FrameForNext(const RegInstruction& op) {
      ++Ran;
      // Here Ref is an index into the bounds, not a variable reference.
      const ForBounds& bounds = Bounds[op.Ref];
      return bounds.Counted ? CountOn(bounds.Count) : kRegBail;
    }
    // Adds nothing to the tally, since FrameForNext counts the ENDFOR before it bails.
    RegOutcome FrameForNextInReals(const RegInstruction& op) {
      const BodyStep& step = Steps[static_cast<std::size_t>(op.Step)];
      return X.NextFrameFor(At(static_cast<std::size_t>(op.Step)), Bounds[step.Loop], step.At) ? kRegTrue
                                                                                               : kRegFalse;
    }

   private:
    // Shifts the body's references to the step's own: with a FirstRef of 5, the statement's
    // reference 2 is Vars[7]. The step must have a statement, as S is dereferenced; Step therefore
    // calls this only in the cases that need one.
    Activation At(std::size_t step) const {
      return Activation{*Steps[step].S, Vars + Program.FirstRef[step], Nesting + Steps[step].Depth};
    }

    Executor& X;
    // Steps and program are held by reference, so both must stay in place until the run ends, even
    // if a called routine runs the same code again.
    const std::vector<BodyStep>& Steps;
    const BodyProgram& Program;
    VarRec* const* Vars;
    int Nesting;
    const ForCount* Count;
    ForBounds* Bounds;
    std::uint64_t Ran = 0;
  } host(*this, steps, program, vars, nesting, count, bounds);
  // A program with no held Reals takes the plain form of the register loop; the other form is also
  // given the list of what to hold.
  if (program.Held.empty()) return RunRegisterCode(program.Code.data(), vars, host);
  return RunRegisterCode<Host, true>(program.Code.data(), vars, host, program.Held.data(),
                                     program.Held.size());
}

}  // namespace orlamek::compiled
