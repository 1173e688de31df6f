// The Engine: what a host keeps between runs (its options, its routines,
// the stop request another thread may set) and the run itself, made afresh
// each time on a thread of its own, under the meter of the memory bound,
// watched for its deadline, and turned into a Result. Nothing here reaches
// the process's standard streams: a stream the host gave none of is
// discarded or empty.
#include <array>
#include <ios>
#include <istream>
#include <new>
#include <optional>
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
  // While a run is in progress its interpreter holds the host routines: no
  // definition, and no second run, may come from one of them.
  bool Running = false;
  DiscardBuffer Discarded;
  EmptyBuffer NoInput;
};

namespace {

// The most host routines an engine holds: far below what the routine table
// holds beside a script's own routines.
constexpr std::size_t kMaxHostRoutines = 4096;

Engine::State& Usable(const std::unique_ptr<Engine::State>& state) {
  if (state == nullptr) throw std::logic_error("orlamek: the engine has been moved from");
  if (state->Running)
    throw std::logic_error("orlamek: host routines are defined before a run, not during it");
  return *state;
}

}  // namespace

Engine::Engine(Options options) : S(std::make_unique<State>()) { S->Settings = options; }
Engine::~Engine() = default;
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;

void Engine::DefineProcedure(std::string_view name, std::vector<Parameter> parameters, HostRoutine routine) {
  DefineFunction(name, std::move(parameters), Type::None, std::move(routine));
}

void Engine::DefineFunction(std::string_view name, std::vector<Parameter> parameters, Type result,
                            HostRoutine routine) {
  State& state = Usable(S);
  CheckRoutineName(name);
  CheckParameters(parameters);
  if (result != Type::None && TypeCodeOf(result) == vtNone)
    throw std::invalid_argument("orlamek: a result type that is none of the types");
  if (!routine) throw std::invalid_argument("orlamek: a host routine needs a body");
  const std::string upper = UpperCase(name);
  HostDefinition definition{upper, std::move(parameters), result, std::move(routine)};
  for (HostDefinition& host : state.Hosts)
    if (host.Name == upper) {
      host = std::move(definition);
      return;
    }
  if (state.Hosts.size() == kMaxHostRoutines)
    throw std::invalid_argument("orlamek: at most 4096 host routines");
  state.Hosts.push_back(std::move(definition));
}

// A deadline that has passed already is not overwritten: the run ends by
// whichever came first.
void Engine::Cancel() noexcept {
  int none = 0;
  if (S != nullptr) S->StopRequest.compare_exchange_strong(none, kCancelRequest, std::memory_order_relaxed);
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
  AllocationMeter* const outer = CurrentMeter;  // a run on the caller's own thread may be inside another's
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
  } catch (const std::exception& error) {  // of the host's own making, as a stream that throws on failure
    result = Result{Ending::HostEnded, kStopScriptError, 0, 0, error.what()};
  }
  CurrentMeter = outer;
  return result;
}

// The host's streams do not throw into the run while it lasts: a failed
// write is a failed stream to the run, as with any other stream.
class QuietStreams {
 public:
  explicit QuietStreams(const Options& options) {
    Quiet(options.Output, Output);
    Quiet(options.Errors, Errors);
    Quiet(options.Input, Input);
  }
  ~QuietStreams() {
    Restore(Output);
    Restore(Errors);
    Restore(Input);
  }
  QuietStreams(const QuietStreams&) = delete;
  QuietStreams& operator=(const QuietStreams&) = delete;

 private:
  struct Saved {
    std::ios* Stream = nullptr;
    std::ios::iostate Exceptions = std::ios::goodbit;
  };
  static void Quiet(std::ios* stream, Saved& saved) {
    if (stream == nullptr) return;
    saved = Saved{stream, stream->exceptions()};
    stream->exceptions(std::ios::goodbit);
  }
  // Setting the mask back throws at once where the stream failed
  // meanwhile: the failure is the run's result, not a throw.
  static void Restore(const Saved& saved) {
    if (saved.Stream == nullptr) return;
    const std::ios::iostate state = saved.Stream->rdstate();
    saved.Stream->clear();
    saved.Stream->exceptions(saved.Exceptions);
    saved.Stream->setstate(state & ~saved.Exceptions);
  }
  Saved Output, Errors, Input;
};

// The time a run may end by, where the deadline is one the clock can reach.
std::optional<std::chrono::steady_clock::time_point> DeadlineOf(std::chrono::milliseconds deadline) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  if (deadline.count() <= 0 ||
      deadline >= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now))
    return std::nullopt;
  return now + deadline;
}

}  // namespace

Result Engine::Run(const Script& script, std::string_view routine) noexcept {
  if (S == nullptr)
    return Result{Ending::HostEnded, kStopScriptError, 0, 0, "orlamek: the engine has been moved from"};
  State& state = *S;
  if (state.Running)
    return Result{Ending::HostEnded, kStopScriptError, 0, 0, "orlamek: the engine is running already"};
  Result result{Ending::RuntimeStop, kStopOutOfMemory, 0, 0, {}};
  state.Running = true;
  try {
    const QuietStreams quiet(state.Settings);
    const auto run = [&](int maxNesting) { result = RunOnce(state, script, routine, maxNesting); };
    RunWatch watch;
    watch.TakesStopSignals = state.Settings.StopSignal != nullptr;
    watch.Request = &state.StopRequest;
    watch.Deadline = DeadlineOf(state.Settings.Deadline);
    RunOnRunThread(run, watch);
  } catch (const std::bad_alloc&) {  // no memory to start the run
    if (state.Settings.Output != nullptr) WriteOutOfMemoryStop(*state.Settings.Output);
  }
  state.Running = false;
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
