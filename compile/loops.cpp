// Loops run inside the compiled code. After a compiled loop end (WEND,
// ENDFOR, UNTIL) whose loop goes on, the passes of a loop whose body is made
// of plain statements (calls included) and IF statements of them run here,
// each pass as the statement loop would run it. None of the body's
// statements declares a name, and a routine it calls adds and removes
// records of deeper levels only, so what the body names stays where it was
// found on entry; the loop keeps its own copy of those records, as a routine
// it calls may resolve the same statements for a run of its own. The body
// is known from the forms its statements have and the passages its IF
// statements made, so a part that has never run keeps the loop on the
// text. Each pass looks at the stop-signal flag, as the statement loop does
// before each statement.
#include "compile/body_program.h"
#include "compile/body_steps.h"
#include "compile/executor.h"

namespace orlamek::compiled {

// The compiled condition of the WHILE loop whose head is there, when the
// nesting guards its text passes stay within their bound.
CompiledStatement* Executor::WhileCondition(Pos head) const {
  CompiledStatement* const w = Cache.WhileCondition(head);
  if (w == nullptr || In.NestingLevel() + w->Code.MaxLevel > In.MaxNesting) return nullptr;
  return w;
}

bool Executor::TryWhileCondition(Pos head) {
  CompiledStatement* const w = WhileCondition(head);
  if (w == nullptr) return false;
  return Names.WithVars(*w, [this](const Activation& a) {
    const bool holds = Eval.Test(a);
    JumpOnto(In, a.F().End, a.F().EndToken);
    In.WhileOutcome(holds);
  });
}

// ENDFOR's step and test, the scan at the loop's head after them: whether
// the body runs again; if not, the loop has been left.
bool Executor::StepAndTest(const Fragment& end, VarRec& control, Pos head) {
  const bool goesOn = StepInReals(control, In.Loops.Rec->Limit, In.Loops.Rec->Step, end.End);
  Jump(In, head);
  In.ForOutcome(goesOn);
  return goesOn;
}

bool Executor::StepInReals(VarRec& control, Real limit, Real step, Pos at) {
  Eval.StoreNum(control.VarType, control.Value, Real::Sum(ReadNum(control), step.ToDouble()), at);
  return Interpreter::ForGoesOn(Order(ReadNum(control), limit.ToDouble()), step);
}

// The statements from `at` on as steps, up to the ELSE or ENDIF that ends
// an IF part (depth > 0; `stop` receives which), up to a loop's end
// statement, or in a routine body up to a RETURN or the end word at the
// part's top (`returns`). A loop body holds plain statements, calls
// included, and IF statements of them; a routine body also RETURN and
// results.
bool Executor::BodySteps(Pos& at, const BodyRules& rules, int depth, std::vector<BodyStep>& steps, int& stop,
                         bool& returns) {
  const RoutineRec* const routine = rules.Routine;
  for (;;) {
    if (steps.size() > kMaxBody) return false;
    if (rules.End != nullptr && Same(at, rules.End->Code.Start)) return true;
    CompiledStatement* const statement = Cache.FormAt(at);
    if (statement == nullptr) return false;
    const Fragment& code = statement->Code;
    switch (code.Kind) {
      case tkELSE:
      case tkENDIF:
        if (depth == 0) return false;
        steps.push_back(Step(BodyStep::kPass, statement, depth));
        at = code.End;
        stop = code.Kind;
        returns = false;
        return true;
      case tkRETURN:
        if (routine == nullptr || code.ResultType != routine->ResultType) return false;
        steps.push_back(Step(BodyStep::kReturn, statement, depth));
        returns = true;
        return true;
      case tkENDPROC:
        if (routine == nullptr) return false;
        steps.push_back(Step(BodyStep::kEnd, statement, depth));
        returns = true;
        return true;
      case tkRoutineName:
        // a routine body holds results for itself as well
        if (routine == nullptr
                ? !code.Plain
                : code.Form == RoutineForm::kResult &&
                      (code.Word != routine->Name.View() || code.ResultType != routine->ResultType))
          return false;
        steps.push_back(Step(BodyStep::kRun, statement, depth));
        at = code.End;
        continue;
      case tkLOCAL:
        // a routine's declarations where its body starts, laid out in the call's frame
        if (routine == nullptr || depth != 0 || !std::all_of(steps.begin(), steps.end(), IsDeclaration))
          return false;
        steps.push_back(Step(HasInitialValues(code) ? BodyStep::kRun : BodyStep::kPass, statement, depth));
        at = code.End;
        continue;
      case tkIF: break;
      case tkFOR:
      case tkWHILE:
      case tkREPEAT:
        if (!LoopSteps(at, *statement, routine, depth, steps)) return false;
        continue;
      case tkENDFOR:
      case tkWEND:
      case tkUNTIL:
        if (code.Kind != rules.LoopEnd) return false;
        steps.push_back(Step(BodyStep::kPass, statement, depth));
        at = code.End;
        stop = code.Kind;
        returns = false;
        return true;
      default:
        if (!code.Plain) return false;
        steps.push_back(Step(BodyStep::kRun, statement, depth));
        at = code.End;
        continue;
    }
    // IF: the condition; the part it chose; on after ENDIF, unless both parts return.
    if (depth >= kMaxIfDepth) return false;
    const std::size_t test = steps.size();
    steps.push_back(Step(BodyStep::kIf, statement, depth));
    Pos then = code.End;
    int thenStop = 0;
    bool thenReturns = false;
    if (!BodySteps(then, BodyRules{nullptr, routine}, depth + 1, steps, thenStop, thenReturns)) return false;
    bool joins = false;
    Pos join;
    if (!thenReturns) {
      join = then;
      if (thenStop == tkELSE) {
        const RememberedPassages::Skip* const rest = Passages.SkipAt(then, kEndIfOnly, kIfOpens, kEndIfOnly);
        if (rest == nullptr || rest->EndToken != tkENDIF) return false;
        join = rest->End;
      }
      joins = true;
    }
    const std::size_t leave = steps.size();
    steps.push_back(Step(BodyStep::kGoto, nullptr, depth));
    steps[test].Target = static_cast<std::int32_t>(steps.size());
    const RememberedPassages::Skip* const passed =
        Passages.SkipAt(code.End, kElseOrEndIf, kIfOpens, kEndIfOnly);
    if (passed == nullptr) return false;
    if (passed->EndToken == tkELSE) {
      Pos other = passed->End;
      int otherStop = 0;
      bool otherReturns = false;
      if (!BodySteps(other, BodyRules{nullptr, routine}, depth + 1, steps, otherStop, otherReturns))
        return false;
      if (!otherReturns) {
        if (otherStop != tkENDIF || (joins && !Same(other, join))) return false;
        join = other;
        joins = true;
      }
    } else if (passed->EndToken == tkENDIF) {
      if (joins && !Same(passed->End, join)) return false;
      join = passed->End;
      joins = true;
    } else {
      return false;
    }
    steps[leave].Target = static_cast<std::int32_t>(steps.size());
    if (!joins) {
      returns = true;
      return true;
    }
    at = join;
  }
}

// A FOR, WHILE or REPEAT loop inside a body, its head at `at`, as steps
// (see BodyStep); `at` then after its end statement. Its body holds what the
// body around it may, but a RETURN at its top: one that always returns is
// left to the text.
bool Executor::LoopSteps(Pos& at, CompiledStatement& head, const RoutineRec* routine, int depth,
                         std::vector<BodyStep>& steps) {
  const Fragment& code = head.Code;
  const bool counts = code.Kind == tkFOR;
  const bool repeats = code.Kind == tkREPEAT;
  if ((!repeats && code.Expr < 0) || (counts && (code.Target < 0 || code.Limit < 0))) return false;
  std::size_t test = steps.size();
  if (repeats) {
    steps.push_back(Step(BodyStep::kLoopOpen, &head, depth));
  } else if (counts) {
    BodyStep open = Step(BodyStep::kForOpen, &head, depth);
    open.Loop = static_cast<std::int32_t>(std::count_if(
        steps.begin(), steps.end(), [](const BodyStep& step) { return step.Kind == BodyStep::kForOpen; }));
    steps.push_back(open);
  } else {
    steps.push_back(Step(BodyStep::kLoopOpen, &head, depth));
    test = steps.size();
    steps.push_back(Step(BodyStep::kIf, &head, depth));
  }
  const auto first = static_cast<std::int32_t>(steps.size());
  const int end = counts ? tkENDFOR : repeats ? tkUNTIL : tkWEND;
  Pos inside = code.End;
  int stop = 0;
  bool returns = false;
  if (!BodySteps(inside, BodyRules{nullptr, routine, end}, depth, steps, stop, returns) || returns ||
      stop != end)
    return false;
  if (repeats) {  // UNTIL tests as an IF does: false, back to the body's first step; true, on
    CompiledStatement* const until = steps.back().S;
    if (until->Code.Expr < 0) return false;
    steps.back() = Step(BodyStep::kPoll, nullptr, depth);
    const std::size_t check = steps.size();
    steps.push_back(Step(BodyStep::kIf, until, depth));
    const std::size_t out = steps.size();
    steps.push_back(Step(BodyStep::kGoto, nullptr, depth));
    steps[check].Target = static_cast<std::int32_t>(steps.size());
    steps.emplace_back(Step(BodyStep::kGoto, nullptr, depth)).Target = first;
    steps[out].Target = static_cast<std::int32_t>(steps.size());
    steps.push_back(Step(BodyStep::kLeaveLoop, nullptr, depth));
    at = inside;
    return true;
  }
  // The end word's step: WEND passes (it counts as a statement) and goes
  // back to the test; ENDFOR's pass is its step and test.
  if (counts) {  // back to the body's first step while the loop goes on
    BodyStep step = Step(BodyStep::kForNext, &head, depth);
    step.Loop = steps[test].Loop;
    step.At = steps.back().S->Code.End;
    step.Target = first;
    steps.back() = Step(BodyStep::kPoll, nullptr, depth);
    steps.push_back(step);
  } else {
    steps.push_back(Step(BodyStep::kPoll, nullptr, depth));
    steps.emplace_back(Step(BodyStep::kGoto, nullptr, depth)).Target = static_cast<std::int32_t>(test);
  }
  steps[test].Target = static_cast<std::int32_t>(steps.size());
  steps.push_back(Step(BodyStep::kLeaveLoop, nullptr, depth));
  at = inside;
  return true;
}

// The body of the loop that `end` closes, from `from` (just after its head),
// as steps; false while it is not (yet) made of plain statements and IF
// statements of them, or an IF part has not been passed over yet.
bool Executor::KnowBody(CompiledStatement& end, Pos from) {
  RunCache& cache = end.Cache;
  if (cache.BodyKnown) return true;
  if (++cache.BodyPasses < cache.BodyNextTry) return false;
  cache.BodyNextTry = cache.BodyPasses * 2;
  cache.Body.clear();
  Pos at = from;
  int stop = 0;
  bool returns = false;
  if (BodySteps(at, BodyRules{&end, nullptr}, 0, cache.Body, stop, returns)) {
    cache.BodyKnown = true;
    cache.BodyCalls = false;
    cache.BodyLoops = false;
    cache.BodyBounds = 0;
    for (const BodyStep& step : cache.Body) {
      if (step.S != nullptr && step.S->Code.CallsRoutines) cache.BodyCalls = true;
      if (step.Kind == BodyStep::kLoopOpen || step.Kind == BodyStep::kForOpen) cache.BodyLoops = true;
      if (step.Kind == BodyStep::kForOpen) ++cache.BodyBounds;
    }
    if (cache.BodyLoops) cache.BodyCalls = true;
    MakeBodyProgram(cache.Body, cache.Program);
    return true;
  }
  cache.Body.clear();
  return false;
}

// Resolves every body statement; false when one does not hold, or the text
// would reach the nesting guard's bound.
bool Executor::ResolveBody(const std::vector<BodyStep>& body, BodyVars& vars, const Activation* running) {
  vars.Steps.assign(body.size(), nullptr);
  vars.Records.clear();
  std::vector<std::size_t>& first = vars.First;
  first.assign(body.size(), 0);
  for (std::size_t i = 0; i < body.size(); ++i) {
    const BodyStep& step = body[i];
    if (step.S == nullptr) continue;
    const bool own = running != nullptr && step.S == &running->S;
    // an IF part is a statement block of its own, with its own guard
    if ((step.S->Cache.Active != 0 && !own) ||
        In.NestingLevel() + step.Depth + step.S->Code.MaxLevel > In.MaxNesting)
      return false;
    VarRec* const* const resolved = own ? running->Vars : Names.Resolve(*step.S, nullptr);
    if (resolved == nullptr) return false;
    // Copied: a routine the body calls may resolve the same statements for
    // a run of its own. The records stay where they are while the loop
    // runs: a call adds and removes records of deeper levels only, and a
    // global never moves.
    first[i] = vars.Records.size();
    vars.Records.insert(vars.Records.end(), resolved, resolved + step.S->Code.Refs.size());
  }
  for (std::size_t i = 0; i < body.size(); ++i)
    if (body[i].S != nullptr) vars.Steps[i] = vars.Records.data() + first[i];
  return true;
}

// Counts one statement against a host's step budget; past the budget the
// statement is read from its text, which ends the run there.
void Executor::CountBudgetStep(const Fragment& statement) {
  if (In.Steps + 1 > In.StepBudget) {
    Jump(In, statement.Start);
    In.LiteralStatement();
  }
  ++In.Steps;
}

// One pass over the body's steps, as the statement loops would run them:
// its program, or under a host's step budget, step by step with each
// counted.
void Executor::RunBody(const CompiledStatement& end, const BodyVars& resolved) {
  const std::vector<BodyStep>& body = end.Cache.Body;
  if (In.StepBudget == 0) {
    RunBodyProgram(body, end.Cache.Program, resolved.Records.data(), In.NestingLevel());
    return;
  }
  const std::vector<VarRec* const*>& vars = resolved.Steps;
  for (std::size_t pc = 0; pc < body.size();) {
    const BodyStep& step = body[pc];
    switch (step.Kind) {
      case BodyStep::kRun:
        CountStep(step.S->Code);
        Run(Activation{*step.S, vars[pc], In.NestingLevel() + step.Depth}, false);
        ++Counts.Compiled;
        ++pc;
        break;
      case BodyStep::kIf: {
        CountStep(step.S->Code);
        const Activation test{*step.S, vars[pc], In.NestingLevel() + step.Depth};
        const bool holds = Eval.Test(test);
        ++Counts.Compiled;
        pc = holds ? pc + 1 : static_cast<std::size_t>(step.Target);
        break;
      }
      case BodyStep::kPass:
        CountStep(step.S->Code);
        ++Counts.Compiled;
        ++pc;
        break;
      case BodyStep::kGoto: pc = static_cast<std::size_t>(step.Target); break;
      default: return;  // the other kinds end routine bodies or belong to whole loops
    }
  }
}

namespace {

// The body's steps after the loop's own first ones, their targets moved
// along.
void AppendSteps(std::vector<BodyStep>& loop, const std::vector<BodyStep>& body) {
  const auto first = static_cast<std::int32_t>(loop.size());
  for (BodyStep step : body) {
    if (step.Kind == BodyStep::kIf || step.Kind == BodyStep::kGoto || step.Kind == BodyStep::kForOpen ||
        step.Kind == BodyStep::kForNext)
      step.Target += first;
    loop.push_back(step);
  }
}

}  // namespace

void Executor::KnowLoop(CompiledStatement& end, CompiledStatement* test) {
  RunCache& cache = end.Cache;
  if (!cache.Loop.empty()) return;
  std::vector<BodyStep>& loop = cache.Loop;
  if (test != nullptr) loop.push_back(Step(BodyStep::kWhileTest, test, 0));
  loop.push_back(Step(BodyStep::kPoll, nullptr, 0));
  AppendSteps(loop, cache.Body);
  BodyStep& back =
      loop.emplace_back(Step(test != nullptr ? BodyStep::kLoopEnd : BodyStep::kForEnd, nullptr, 0));
  back.Target = 0;
  MakeBodyProgram(loop, cache.LoopProgram);
  HoldReals(loop, cache.LoopProgram);
}

// After a compiled WEND: the passes of a WHILE loop whose condition calls no
// routine, each pass with the WEND's own work (its loop record is there and
// its exit is recorded).
bool Executor::RunWhileLoop(CompiledStatement& end, Pos head) {
  CompiledStatement* const w = WhileCondition(head);
  if (w == nullptr || w->Code.CallsRoutines || w->Cache.Active != 0) return false;
  if (!KnowBody(end, w->Code.End)) return false;
  const HeldVars held(*this);
  BodyVars& vars = held.Get();
  if (In.StepBudget == 0) {  // the whole loop as one program, its test first
    KnowLoop(end, w);
    if (!ResolveBody(end.Cache.Loop, vars)) return false;
    std::vector<ForBounds> bounds(static_cast<std::size_t>(end.Cache.BodyBounds));
    RunBodyProgram(end.Cache.Loop, end.Cache.LoopProgram, vars.Records.data(), In.NestingLevel(), nullptr,
                   bounds.data());
    JumpOnto(In, w->Code.End, w->Code.EndToken);
    In.WhileOutcome(false);
    return true;
  }
  if (end.Cache.BodyLoops || !ResolveBody(end.Cache.Body, vars)) return false;
  VarRec* const* const resolved = Names.Resolve(*w, nullptr);
  if (resolved == nullptr) return false;
  // copied, as the body's are: a routine the body calls may resolve the condition again
  const std::vector<VarRec*> conditionVars(resolved, resolved + w->Code.Refs.size());
  const Activation condition{*w, conditionVars.data(), In.NestingLevel()};
  // Nothing reads the scan between passes; it is settled where the loop is left.
  while (Eval.Test(condition)) {
    In.PollStopSignal();
    RunBody(end, vars);
    CountStep(end.Code);
    ++Counts.Compiled;
  }
  JumpOnto(In, condition.F().End, condition.F().EndToken);
  In.WhileOutcome(false);
  return true;
}

// After a compiled ENDFOR whose test let the body run again: without a
// host's step budget the whole loop as one program.
void Executor::RunForLoop(CompiledStatement& end, VarRec& control, Pos head) {
  if (!KnowBody(end, head)) return;
  const bool whole = In.StepBudget == 0;
  if (!whole && end.Cache.BodyLoops) return;
  if (whole) KnowLoop(end, nullptr);
  const HeldVars held(*this);
  BodyVars& vars = held.Get();
  if (!ResolveBody(whole ? end.Cache.Loop : end.Cache.Body, vars)) return;
  // An INTEGER or LONGINT counted by a whole step is stepped and tested in
  // integers. Nothing reads the scan between passes; it is settled where
  // the loop is left.
  const LoopRec& loop = *In.Loops.Rec;
  std::int64_t step = 0;
  const bool counted = CountsInIntegers(control, loop.Step, step);
  const ForCount count{&control, step, loop.Limit.ToDouble()};
  const ForCount* const counting = counted ? &count : nullptr;
  std::vector<ForBounds> bounds(static_cast<std::size_t>(end.Cache.BodyBounds));
  for (;;) {
    RegOutcome next = kRegBail;
    if (whole) {
      next = RunBodyProgram(end.Cache.Loop, end.Cache.LoopProgram, vars.Records.data(), In.NestingLevel(),
                            counting, bounds.data());
    } else {
      In.PollStopSignal();
      RunBody(end, vars);
      CountStep(end.Code);
      ++Counts.Compiled;
      if (counting != nullptr) next = CountOn(*counting);
      if (next == kRegTrue) continue;
    }
    JumpOnto(In, end.Code.End, tkENDFOR);
    if (next == kRegFalse) {
      Jump(In, head);
      In.ForOutcome(false);
      return;
    }
    // a routine called may have made another loop record current
    if (end.Cache.BodyCalls) In.Loops.FindLoop(static_cast<std::int16_t>(In.LoopLevel));
    if (!StepAndTest(end.Code, control, head)) return;
  }
}

// After a compiled UNTIL whose condition sent the scan back to the loop's head.
void Executor::KnowRepeatLoop(CompiledStatement& end) {
  RunCache& cache = end.Cache;
  if (!cache.Loop.empty()) return;
  std::vector<BodyStep>& loop = cache.Loop;
  loop.push_back(Step(BodyStep::kPoll, nullptr, 0));
  AppendSteps(loop, cache.Body);
  loop.emplace_back(Step(BodyStep::kIf, &end, 0)).Target = 0;  // false: the next pass; true: the program ends
  MakeBodyProgram(loop, cache.LoopProgram);
  HoldReals(loop, cache.LoopProgram);
}

void Executor::RunRepeatLoop(const Activation& a) {
  CompiledStatement& end = a.S;
  const Pos head{In.Loops.Rec->LineNo, In.Loops.Rec->Column};
  if (!KnowBody(end, head)) return;
  const HeldVars held(*this);
  BodyVars& vars = held.Get();
  if (In.StepBudget == 0) {  // the whole loop as one program, its test last
    KnowRepeatLoop(end);
    if (!ResolveBody(end.Cache.Loop, vars, &a)) return;
    std::vector<ForBounds> bounds(static_cast<std::size_t>(end.Cache.BodyBounds));
    RunBodyProgram(end.Cache.Loop, end.Cache.LoopProgram, vars.Records.data(), In.NestingLevel(), nullptr,
                   bounds.data());
    JumpOnto(In, end.Code.End, end.Code.EndToken);
    In.UntilOutcome(true);
    return;
  }
  if (end.Cache.BodyLoops || !ResolveBody(end.Cache.Body, vars)) return;
  for (;;) {
    In.PollStopSignal();
    RunBody(end, vars);
    CountStep(end.Code);
    ++Counts.Compiled;
    const bool holds = Eval.Test(a);
    JumpOnto(In, end.Code.End, end.Code.EndToken);
    In.UntilOutcome(holds);
    if (holds) return;
  }
}

}  // namespace orlamek::compiled
