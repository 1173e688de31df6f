// Calls of script routines run inside the compiled code. A call whose
// routine body is known as steps binds its parameters, and the locals the
// LOCAL blocks where its body starts declare, into a frame of its own
// instead of VAR, LCL and a call frame, and runs the steps as the
// statement loops would run them. Nothing the body does can tell the
// difference:
// - every statement it runs names only the frame's variables and globals
//   (there is no other declaration in the body), and none of them is of a
//   type whose assignment replaces the variable's record;
// - a local starts cleared on each call, as its declaration leaves it
//   without an initial value; the declarations' step then stores the
//   initial values in order, and nothing runs before it;
// - the records are counted in VAR as if stored, so the table fills up at
//   exactly the same point (a call that would fill it is made as the text
//   makes it, which stops there);
// - the depth, the nesting guards and the result slots change as the text
//   changes them, and where the text would stop before the body runs (too
//   deep), the call is made as the text makes it;
// - a routine it calls whose body is not known is called as the text calls
//   it, one level deeper, and sees only its own variables and the globals,
//   as always.
// The body is known from the forms its statements have and the passages its
// IF statements made, as a loop body is: a part that has never run (nor
// been passed over inside a call, which compiles it) keeps the routine on
// the text. A part that ends with RETURN or the end word ends the call
// there; what follows it in the part never runs. Its FOR and WHILE loops
// are steps of the body as well: their loop records are stored and deleted
// in the loop table where the text stores and deletes them, so that it
// fills up at the same point (the positions a record holds, where the
// text goes back to, are never read back here), and the records of those
// a RETURN leaves running are deleted when the call ends, as the text's
// end of a routine deletes them.
#include "compile/body_program.h"
#include "compile/body_steps.h"
#include "compile/executor.h"

namespace orlamek::compiled {
// The routine's body as steps, and where each of its references is found;
// false while that is not known (tried again ever more seldom), or never
// can be.
bool Executor::KnowRoutine(RoutineBody& body, const Call& call) {
  if (body.Known) return true;
  if (body.Never || ++body.Tries < body.NextTry) return false;
  body.NextTry = body.Tries * 2;
  // The frame's records: the parameters, then the locals its first steps
  // declare. Each name is one variable of a type the frame can hold, and no
  // initial value calls a script routine (which could store records of its
  // own between the text's stores of the locals). The parameters are known
  // before the body is read.
  struct Record {
    std::string_view Name;
    int Type;
  };
  std::vector<Record> records;
  const auto never = [&](std::size_t from) {
    for (std::size_t i = from; i < records.size(); ++i) {
      if (!StoredInPlace(records[i].Type)) body.Never = true;
      for (std::size_t j = 0; j < i; ++j)
        if (records[j].Name == records[i].Name)
          body.Never = true;  // one variable: a later parameter replaces an earlier, a local stops the text
    }
    return body.Never;
  };
  for (const Argument& param : call.Args) records.push_back(Record{param.Name.View(), param.Type});
  if (never(0)) return false;
  body.Steps.clear();
  Pos at{static_cast<std::uint32_t>(call.Routine.LineNo), static_cast<std::uint16_t>(call.Routine.Column)};
  int stop = 0;
  bool returns = false;
  if (!BodySteps(at, BodyRules{nullptr, &call.Routine}, 0, body.Steps, stop, returns) || !returns)
    return false;
  body.Locals.clear();
  for (const BodyStep& step : body.Steps) {
    if (!IsDeclaration(step)) break;
    for (const Call& called : step.S->Code.Calls)
      if (called.Routine.RoutineKind == kScriptRoutine) body.Never = true;
    for (const Fragment::Declaration& local : step.S->Code.Declared) {
      body.Locals.push_back(local);
      records.push_back(Record{local.Name, local.Type});
    }
  }
  if (never(call.Args.size())) return false;
  MakeBodyProgram(body.Steps, body.Program);
  body.Refs.clear();
  body.MaxLevel = 0;
  for (const BodyStep& step : body.Steps) {
    if (step.S == nullptr) continue;
    body.MaxLevel = std::max(body.MaxLevel, step.Depth + step.S->Code.MaxLevel);
    const std::vector<VarRef>& refs = step.S->Code.Refs;
    for (std::size_t i = 0; i < refs.size(); ++i) {
      RoutineBody::Ref ref;
      ref.S = step.S;
      ref.Index = static_cast<std::int32_t>(i);
      ref.Type = refs[i].Type;
      for (std::size_t r = 0; r < records.size(); ++r)
        if (refs[i].Name == records[r].Name) ref.Param = static_cast<std::int32_t>(r);
      // A local must be one of the frame's, of that type (there is no
      // other), and it hides a global of its name.
      if (refs[i].Local != (ref.Param >= 0)) return false;
      if (ref.Param >= 0 && records[static_cast<std::size_t>(ref.Param)].Type != ref.Type) return false;
      body.Refs.push_back(ref);
    }
  }
  body.Loops = static_cast<int>(std::count_if(body.Steps.begin(), body.Steps.end(), [](const BodyStep& step) {
    return step.Kind == BodyStep::kForOpen;
  }));
  body.Params = static_cast<int>(call.Args.size());
  body.Records = static_cast<int>(records.size());
  body.Known = true;
  return true;
}

// The frame's records as the text would store them, one level deeper, and
// what every reference stands for; false when a global is not there (yet),
// or the call is to be made as the text makes it.
bool Executor::HoldFrame(const RoutineBody& body, const Call& call, RoutineFrame& frame) {
  const std::size_t count = call.Args.size();
  const auto level = static_cast<std::int16_t>(In.Depth + 1);
  if (frame.Holds == &body) {  // the same records, storage and references, of this call's level
    for (std::size_t i = 0; i < count; ++i) frame.Records[i].Level = level;
    return true;
  }
  frame.Holds = nullptr;
  frame.Records.resize(static_cast<std::size_t>(body.Records));
  for (std::size_t i = 0; i < frame.Records.size(); ++i) {
    VarRec& record = frame.Records[i];
    record = VarRec{};
    record.Level = level;
    if (i < count) {
      record.Name = call.Args[i].Name;
      record.VarType = static_cast<std::int16_t>(call.Args[i].Type);
    } else {
      record.Name = body.Locals[i - count].Name;
      record.VarType = static_cast<std::int16_t>(body.Locals[i - count].Type);
    }
    record.Value = frame.Values[i]->Get();
  }
  frame.Bounds.resize(static_cast<std::size_t>(body.Loops));
  frame.Vars.resize(body.Refs.size());
  for (std::size_t i = 0; i < body.Refs.size(); ++i) {
    const RoutineBody::Ref& ref = body.Refs[i];
    VarRec* found = nullptr;
    if (ref.Param >= 0) {
      found = &frame.Records[static_cast<std::size_t>(ref.Param)];
    } else {
      found = Names.Global(*ref.S, static_cast<std::size_t>(ref.Index));
      if (found == nullptr || found->VarType != ref.Type) return false;
    }
    frame.Vars[i] = found;
  }
  frame.Holds = &body;  // globals never move once they exist
  return true;
}

// Whether a call one level deeper, its body's block at `nesting`, stays
// within the text's bounds: the call depth, the nesting guards its body
// holds, and the variable table's room for its parameters' records with
// every held record counted. Where not, the text makes the call and stops.
[[gnu::always_inline]] inline bool Executor::FrameFits(const RoutineBody& body, int nesting) const {
  const RecordIndex<VarRec>& vars = In.Vars->Index();
  return In.Depth + 1 <= Interpreter::kMaxCallDepth && nesting + body.MaxLevel <= In.MaxNesting &&
         vars.Count() + vars.Held() + body.Records <= RecordIndex<VarRec>::kMaxCapacity;
}

bool Executor::CallRoutine(const Activation& a, const Call& call, CallCache& cache, const double* values) {
  if ((values != nullptr || call.Args.empty()) && RecallFrame(a, call, cache.Body, values, true)) return true;
  if (In.StepBudget != 0) return false;
  RoutineBody* body = cache.Body;
  if (body == nullptr) {
    std::unique_ptr<RoutineBody>& known = Bodies[{static_cast<std::uint32_t>(call.Routine.LineNo),
                                                  static_cast<std::uint16_t>(call.Routine.Column)}];
    if (known == nullptr) known = std::make_unique<RoutineBody>();
    body = cache.Body = known.get();
  }
  if (!body->Known && !KnowRoutine(*body, call)) return false;

  // The arguments, in the caller's scope, into the storage of a frame of the call's own.
  if (FrameTop == Frames.size()) Frames.push_back(std::make_unique<RoutineFrame>());
  const FrameScope scope(FrameTop);
  RoutineFrame& frame = *Frames[FrameTop - 1];
  const std::size_t count = call.Args.size();
  const std::size_t slots = std::max(count, static_cast<std::size_t>(body->Records));
  if (frame.Values.size() < slots) frame.Values.resize(slots);
  for (std::size_t i = 0; i < slots; ++i) {
    const int type = i < count ? call.Args[i].Type : body->Locals[i - count].Type;
    std::unique_ptr<OwnedStorage>& value = frame.Values[i];
    if (value == nullptr || value->Kind() != type) [[unlikely]] {
      value = std::make_unique<OwnedStorage>(type);
      frame.Holds = nullptr;  // the records are to point at the new storage
    }
    if (i < count) Eval.ArgumentInto(a, call.Args[i], *value, values != nullptr ? values + i : nullptr);
  }

  const int nesting = a.Nesting + call.Level + 1;  // the body's statement block
  const bool held =
      static_cast<int>(count) == body->Params && FrameFits(*body, nesting) && HoldFrame(*body, call, frame);
  if (!held) {
    // As the text enters it, which stops where the text stops.
    JumpOnto(In, call.AfterCall, call.EndToken);
    std::vector<BoundArgument> arguments;
    arguments.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      arguments.push_back(
          BoundArgument{call.Args[i].Name, OwnedStorage(call.Args[i].Type, frame.Values[i]->Release())});
      frame.Values[i].reset();
    }
    frame.Holds = nullptr;
    In.EnterScriptRoutine(call.Routine, arguments);
    return true;
  }

  RunRoutineBody(*body, call, frame, nesting, true);
  return true;
}

double Executor::CallWith(const Activation& a, std::int32_t index, const double* values) {
  const Call& call = a.F().Calls[static_cast<std::size_t>(index)];
  if (call.Routine.RoutineKind == kScriptRoutine) {
    const int nesting = Eval.EnterCall(a, call);
    if (RecallFrame(a, call, a.S.Cache.Calls[static_cast<std::size_t>(index)].Body, values, false)) {
      Eval.LeaveCall(call, nesting);
      return Eval.ResultOf(call);
    }
    In.SetNestingLevel(nesting);
  }
  return Eval.CallResult(a, index, values);
}

// Any other argument into its parameter, out of the recalled call's way.
void Executor::StoreArgument(VarRec& parameter, double number, Pos at) {
  Eval.StoreNum(parameter.VarType, parameter.Value, number, at);
}

// A call whose frame, the next one up, is laid out for its body already
// (the last call at this depth was to the same routine), with its
// arguments' numbers worked out (if it has any): the same call at a
// fraction of the cost.
// Storing a number into its parameter cannot stop here (the caller's
// program has checked that it fits), so where a bound is reached the call
// is made again by the general path, which stops as the text does. Every
// call of a routine has as many arguments as it has parameters: the
// compiler reads them by its record.
inline bool Executor::RecallFrame(const Activation& a, const Call& call, const RoutineBody* body,
                                  const double* values, bool settle) {
  if (body == nullptr || FrameTop == Frames.size()) return false;
  RoutineFrame& frame = *Frames[FrameTop];
  if (frame.Holds != body) return false;
  const int nesting = a.Nesting + call.Level + 1;
  if (In.StepBudget != 0 || !FrameFits(*body, nesting)) return false;
  const int records = body->Params;
  const auto level = static_cast<std::int16_t>(In.Depth + 1);
  VarRec* const record = frame.Records.data();
  const Argument* const argument = call.Args.data();
  for (int i = 0; i < records; ++i) {
    const double number = values[i];
    record[i].Level = level;
    if (record[i].VarType == vtLongint && number > -2147483649.0 && number < 2147483648.0) [[likely]]
      *static_cast<std::int32_t*>(record[i].Value) = static_cast<std::int32_t>(number);
    else
      StoreArgument(record[i], number, argument[i].End);
  }
  const FrameScope scope(FrameTop);
  RunRoutineBody(*body, call, frame, nesting, settle);
  return true;
}

// The body's steps, as the statement loops would run them, up to RETURN or
// the end word, one call deeper, with the frame's records counted in VAR;
// the scan after the call then, where `settle`.
inline void Executor::RunRoutineBody(const RoutineBody& body, const Call& call, RoutineFrame& frame,
                                     int nesting, bool settle) {
  struct CallScope {
    CallScope(Interpreter& in, int held) : In(in), Held(held) {
      ++In.Depth;
      In.Vars->HoldRecords(Held);
    }
    ~CallScope() {
      In.Vars->HoldRecords(-Held);
      --In.Depth;
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    Interpreter& In;
    int Held;
  } call_scope(In, body.Records);
  // The locals as their declaration leaves them, one level deeper.
  if (body.Records != body.Params) {
    VarRec* const record = frame.Records.data();
    for (int i = body.Params; i < body.Records; ++i) {
      record[i].Level = static_cast<std::int16_t>(In.Depth);
      ClearStorage(record[i].VarType, record[i].Value);
    }
  }
  In.PollStopSignal();
  ++Counts.RoutineCalls;
  const int loops = In.LoopLevel;
  RunBodyProgram(body.Steps, body.Program, frame.Vars.data(), nesting, nullptr, frame.Bounds.data());
  while (In.LoopLevel > loops) In.LeaveLoop();  // those a RETURN inside them left running
  if (settle) JumpOnto(In, call.AfterCall, call.EndToken);
}

// A FOR loop's head in a frame, as the text runs it: the start stored, the
// limit and step worked out, the loop record stored where the head ends;
// whether the body runs. The control variable is the frame's record or a
// global, which the body's statements name as the same record.
bool Executor::OpenFrameFor(const Activation& a, ForBounds& bounds) {
  const Fragment& f = a.F();
  VarRec& control = a.Var(f.Target);
  In.NumberLoop();
  Eval.StoreNum(control.VarType, control.Value, Eval.Numeric(a, f.Expr), f.StoreAt);
  bounds.Limit = Real::OfDouble(Eval.Numeric(a, f.Limit));
  bounds.Step = f.Step >= 0 ? Real::OfDouble(Eval.Numeric(a, f.Step)) : Real::FromInt(f.Downward ? -1 : 1);
  SetPos(In, f.End);
  In.StoreForLoop(control.Level, control.Name, bounds.Limit, bounds.Step);
  std::int64_t step = 0;
  bounds.Counted = CountsInIntegers(control, bounds.Step, step);
  if (bounds.Counted) bounds.Count = ForCount{&control, step, bounds.Limit.ToDouble()};
  return Interpreter::ForGoesOn(Order(ReadNum(control), bounds.Limit.ToDouble()), bounds.Step);
}

// Its ENDFOR in Reals (the program counts in integers where it can): the
// step, its stop reported at `at`, and the test again.
bool Executor::NextFrameFor(const Activation& a, const ForBounds& bounds, Pos at) {
  return StepInReals(a.Var(a.F().Target), bounds.Limit, bounds.Step, at);
}

// A WHILE or REPEAT loop's head inside a body: its record, stored where
// each pass begins again (for WHILE, where its condition begins, before
// the condition is worked out).
void Executor::OpenFrameLoop(const Activation& a) {
  const Fragment& f = a.F();
  if (f.Kind == tkWHILE) {
    SetPos(In, f.LoopHead);
    In.OpenLoop(tkWHILE);
  } else {
    SetPos(In, f.End);
    In.OpenLoop(tkREPEAT);
  }
}

}  // namespace orlamek::compiled
