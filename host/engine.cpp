// The Engine: what a host keeps between runs (its options, its routines,
// the stop request another thread may set) and the run itself, made afresh
// each time on a thread of its own, under the meter of the memory bound,
// watched for its deadline, and turned into a Result. Nothing here reaches
// the process's standard streams: a stream the host gave none of is
// discarded or empty.
#include <array>
#include <istream>
#include <new>
#include <ostream>
#include <stdexcept>
#include <streambuf>

#include "base/allocation_meter.h"
#include "base/run_end.h"
#include "core/keywords.h"
#include "core/scanner.h"
#include "host/hosted_interpreter.h"
#include "host/program.h"
#include "values/type_codes.h"

namespace orlamek {

const char* Version() noexcept { return "1.0.0"; }

namespace {

// Takes everything and keeps nothing.
class DiscardBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize size) override { return size; }
};

// An input at its end.
class EmptyBuffer final : public std::streambuf {};

constexpr std::size_t kMaxNameLength = 30;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }

// A name a script can call: a word of the language that no reserved word
// takes first.
void CheckRoutineName(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength || !IsLetter(name[0]))
    throw std::invalid_argument(
        "orlamek: a host routine's name is a letter and at most 29 more letters, digits or _");
  for (const char c : name)
    if (!IsLetter(c) && !IsDigitChar(c))
      throw std::invalid_argument("orlamek: a host routine's name holds only letters, digits and _");
  const std::string upper = UpperCase(name);
  for (const KeywordEntry& entry : kReservedWords)
    if (upper == entry.Word) throw std::invalid_argument("orlamek: " + upper + " is a reserved word");
}

void CheckParameters(const std::vector<Parameter>& parameters) {
  if (parameters.size() > ArgArea::kEntries)
    throw std::invalid_argument("orlamek: a host routine has at most 10 parameters");
  for (const Parameter& parameter : parameters)
    if (TypeCodeOf(parameter.Kind) == vtNone) throw std::invalid_argument("orlamek: a parameter has no type");
}

Ending EndingOf(int code, bool byHost, bool overBound) {
  switch (code) {
    case 0:
    case kExitUnseenIoFailure: return Ending::Normal;
    case kStopScriptError: return byHost ? Ending::HostEnded : Ending::ScriptError;
    case kStopStepBudget: return Ending::StatementBudget;
    case kStopDeadline: return Ending::Deadline;
    case kStopCancelled: return Ending::Cancelled;
    case kStopOutOfMemory: return overBound ? Ending::MemoryBound : Ending::RuntimeStop;
    default: return code > 128 && code < 200 ? Ending::Signal : Ending::RuntimeStop;
  }
}

}  // namespace

struct Engine::State {
  Options Settings;
  std::vector<HostDefinition> Hosts;
  std::atomic<int> StopRequest{0};
  DiscardBuffer Discarded;
  EmptyBuffer NoInput;
};

Engine::Engine(Options options) : S(std::make_unique<State>()) { S->Settings = options; }
Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

void Engine::DefineProcedure(std::string_view name, std::vector<Parameter> parameters, HostRoutine routine) {
  DefineFunction(name, std::move(parameters), Type::None, std::move(routine));
}

void Engine::DefineFunction(std::string_view name, std::vector<Parameter> parameters, Type result,
                            HostRoutine routine) {
  CheckRoutineName(name);
  CheckParameters(parameters);
  if (!routine) throw std::invalid_argument("orlamek: a host routine needs a body");
  const std::string upper = UpperCase(name);
  HostDefinition definition{upper, std::move(parameters), result, std::move(routine)};
  for (HostDefinition& host : S->Hosts)
    if (host.Name == upper) {
      host = std::move(definition);
      return;
    }
  S->Hosts.push_back(std::move(definition));
}

void Engine::Cancel() noexcept {
  if (S != nullptr) S->StopRequest.store(kCancelRequest, std::memory_order_relaxed);
}

namespace {

// One run on the run's thread: the interpreter and everything it holds are
// made and destroyed under the run's memory meter.
Result RunOnce(Engine::State& state, const Script& script, std::string_view routine, int maxNesting) {
  const Options& options = state.Settings;
  std::ostream discard(&state.Discarded);
  std::istream empty(&state.NoInput);
  std::ostream& out = options.Output != nullptr ? *options.Output : discard;
  std::istream& in = options.Input != nullptr ? *options.Input : empty;

  AllocationMeter meter;
  meter.Bound = options.MemoryBound;
  if (options.MemoryBound != 0) CurrentMeter = &meter;
  Result result;
  try {
    RunLimits limits;
    limits.StepBudget = options.StatementBudget;
    limits.TextOnly = !options.Compiled;
    RunConventions conventions;
    conventions.Diagnostics = options.Errors;
    conventions.UnixForm = options.UnixReports;
    conventions.ReportName = script.Name;
    conventions.ScriptFromInput = script.From == Script::Source::Input;
    conventions.ScriptText = script.From == Script::Source::Text ? &script.Body : nullptr;
    if (options.StopSignal != nullptr) conventions.StopSignal = options.StopSignal;
    conventions.StopRequest = &state.StopRequest;
    HostedInterpreter interpreter(out, in, state.Hosts);
    result.ExitCode = RunInterpreter(interpreter, script.Name, routine, limits, conventions, maxNesting);
    result.How = EndingOf(result.ExitCode, interpreter.Reported.ByHost, meter.Exceeded);
    result.Line = interpreter.Reported.Line;
    result.Offset = interpreter.Reported.Column;
    if (result.How == Ending::ScriptError || result.How == Ending::HostEnded ||
        result.ExitCode == kExitUnseenIoFailure)
      result.Message = std::move(interpreter.Reported.Message);
    else if (result.How != Ending::Normal && result.How != Ending::Signal)
      result.Message = TextOfStop(result.ExitCode);
  } catch (const std::bad_alloc&) {
    result =
        Result{meter.Exceeded ? Ending::MemoryBound : Ending::RuntimeStop, StopOutOfMemory(out), 0, 0, {}};
  }
  CurrentMeter = nullptr;
  return result;
}

}  // namespace

Result Engine::Run(const Script& script, std::string_view routine) noexcept {
  Result result{Ending::RuntimeStop, kStopOutOfMemory, 0, 0, {}};
  if (S == nullptr) return result;
  State& state = *S;
  try {
    const auto run = [&](int maxNesting) { result = RunOnce(state, script, routine, maxNesting); };
    RunWatch watch;
    watch.TakesStopSignals = state.Settings.StopSignal != nullptr;
    watch.Request = &state.StopRequest;
    if (state.Settings.Deadline.count() > 0)
      watch.Deadline = std::chrono::steady_clock::now() + state.Settings.Deadline;
    RunOnRunThread(run, watch);
  } catch (const std::bad_alloc&) {  // no memory to start the run
    if (state.Settings.Output != nullptr) StopOutOfMemory(*state.Settings.Output);
  }
  state.StopRequest.store(0, std::memory_order_relaxed);
  return result;
}

int WriteOutOfMemoryStop(std::ostream& out) noexcept {
  try {
    return StopOutOfMemory(out);
  } catch (...) {  // a stream that throws on failure
    return kStopOutOfMemory;
  }
}

}  // namespace orlamek
