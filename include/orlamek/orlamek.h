// The ORLAMEK interpreter as a library: the one header a C++ host includes.
// An Engine runs scripts, one run at a time, with the output, input, limits
// and host routines its host gave it; nothing of a run touches the process's
// standard streams, exits, aborts or installs a signal handler, and engines
// share no state, so many run at once on different threads (an engine is
// used by one thread at a time; Cancel may come from any thread).
//
//   orlamek::Options options;
//   std::ostringstream out;
//   options.Output = &out;
//   orlamek::Engine engine(options);
//   engine.DefineFunction("twice", {{orlamek::Type::Real}}, orlamek::Type::Real,
//                         [](orlamek::HostCall& call) { call.ReturnNumber(2 * call.Number(0)); });
//   orlamek::Result result = engine.Run(orlamek::Script::Text("demo.olk", "PROCEDURE MAIN\n
//   ...\nENDPROC\n"));
//
// The language, its reports and its exit codes are those of the orlamek
// program; docs/embedding.md shows whole hosts.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#define ORLAMEK_VERSION_MAJOR 1
#define ORLAMEK_VERSION_MINOR 0
#define ORLAMEK_VERSION_PATCH 0

// What the shared library exports; everything else in it is hidden.
#ifndef ORLAMEK_API
#define ORLAMEK_API __attribute__((visibility("default")))
#endif

namespace orlamek {

// The library's version, "1.0.0".
ORLAMEK_API const char* Version() noexcept;

// The language's value types that pass between a host and a script.
enum class Type { None, Real, Integer, Word, Byte, LongInt, String, PChar, Boolean };

// A value of a script variable: Kind says which member holds it. Numbers
// of every numeric type are doubles (each value of the language is exactly
// one); a String holds at most 255 characters and no text holds a zero byte.
struct Value {
  Type Kind = Type::None;
  double Number = 0;
  std::string Text;
  bool Truth = false;

  static Value OfNumber(double number, Type kind = Type::Real) { return {kind, number, {}, false}; }
  static Value OfText(std::string_view text, Type kind = Type::String) {
    return {kind, 0, std::string(text), false};
  }
  static Value OfTruth(bool truth) { return {Type::Boolean, 0, {}, truth}; }
};

// One parameter of a host routine: its type, and whether the argument must
// be a variable of exactly that type, which the routine may change.
struct Parameter {
  Type Kind = Type::Real;
  bool ByReference = false;
};

// A host routine's view of one call: its arguments (numbered from 0), its
// result and the running script's globals. It is valid only during the
// call, on the run's own thread. Nothing here but Global throws into the
// host routine: a value that cannot be stored (a number beyond the range of
// REAL, outside 32 bits for an integer type) ends the run with the stop the
// language gives it, once the routine returns.
class ORLAMEK_API HostCall {
 public:
  std::size_t Count() const noexcept;
  Type TypeOf(std::size_t index) const noexcept;  // None past the last argument
  // An argument's value; a reading of another kind, or past the last
  // argument, gives 0, "" or false.
  double Number(std::size_t index) const noexcept;
  // Valid until the variable changes (SetText, SetGlobal).
  std::string_view Text(std::size_t index) const noexcept;
  bool Truth(std::size_t index) const noexcept;

  // A by-reference argument's variable gets a new value, converted to its
  // type as an assignment converts it (integer types truncate toward zero
  // and keep their low bits, a STRING its first 255 characters). False for
  // a by-value argument or a value of the wrong kind.
  bool SetNumber(std::size_t index, double value) noexcept;
  bool SetText(std::size_t index, std::string_view value) noexcept;
  bool SetTruth(std::size_t index, bool value) noexcept;

  // The result of a function, converted to its result type. A function that
  // sets none yields what its type's result slot last held, as a script
  // function does.
  void ReturnNumber(double value) noexcept;
  void ReturnText(std::string_view value) noexcept;
  void ReturnTruth(bool value) noexcept;

  // The call fails: the script's run ends with the report "Function
  // Execution Failed" at the call, as a built-in's domain error does.
  void Fail() noexcept;
  // The run ends once the routine returns, with `message` reported as a
  // script error is (exit code 100).
  void EndRun(std::string_view message) noexcept;

  // A global variable of the running script by name (any case); none when
  // no global of that name exists yet or it is a TEXT. Throws only
  // std::bad_alloc.
  std::optional<Value> Global(std::string_view name) const;
  // Stores into an existing global, converted to its type; false when there
  // is no such global or the value's kind does not fit its type.
  bool SetGlobal(std::string_view name, const Value& value) noexcept;

  struct State;
  explicit HostCall(State& state) noexcept : S(state) {}
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

 private:
  State& S;
};

// A host routine. An exception it lets out ends the run: std::bad_alloc as
// the stop of exhausted memory, any other as EndRun with its what().
using HostRoutine = std::function<void(HostCall&)>;

// How a run ended.
enum class Ending {
  Normal,           // the routine ran to its end (ExitCode 0, or 74 for an I/O failure it never saw)
  ScriptError,      // a report; ExitCode 100
  RuntimeStop,      // a run-time stop: ExitCode is its code (200, 202, 203, 205, 207, 213, 214, 8)
  StatementBudget,  // Options::StatementBudget spent; ExitCode 250
  MemoryBound,      // Options::MemoryBound reached; ExitCode 203, as exhausted memory
  Deadline,         // Options::Deadline passed; ExitCode 251
  Cancelled,        // Engine::Cancel; ExitCode 252
  HostEnded,        // a host routine's EndRun; ExitCode 100
  Signal,           // Options::StopSignal set; ExitCode 128 + the signal's number
};

struct Result {
  Ending How = Ending::Normal;
  int ExitCode = 0;  // what the orlamek program would end with
  // Where the report or the stop was (the numbers of "line L offset C");
  // 0 where no position is known.
  std::uint32_t Line = 0;
  std::uint32_t Offset = 0;
  // A report's message, a stop's short text ("division by zero"), an
  // unseen I/O failure's line; empty after a normal end.
  std::string Message;
};

// What an engine's runs write to, read from and are bounded by. Every
// stream belongs to the host and must outlive the runs that use it.
struct Options {
  // The console: the script's output, the reports and stop lines of the
  // standard form. None: discarded.
  std::ostream* Output = nullptr;
  // The console's input for READ, READLN and a TEXT bound to ''. None: the
  // input is at its end.
  std::istream* Input = nullptr;
  // The reports and stop lines of the Unix form, and failures of the
  // script's I/O it never saw (which turn exit code 0 into 74). None: Unix
  // reports go to Output and such failures are not looked for.
  std::ostream* Errors = nullptr;
  // Reports as FILE:LINE:COL: error: MESSAGE with the line and a caret, and
  // LF line ends in everything the script writes.
  bool UnixReports = false;

  // Statements a run may execute (0: no bound).
  std::uint64_t StatementBudget = 0;
  // Bytes the run's values may hold at once: its strings and variables, and
  // the strings of the expression being worked out (0: no bound). Tables and
  // call depth have bounds of their own.
  std::size_t MemoryBound = 0;
  // Wall-clock time a run may take (0, or beyond what the clock reaches: no bound).
  std::chrono::milliseconds Deadline{0};

  // Statements compiled on their first runs; false runs every statement
  // from its text (the reference behaviour; slower, never different).
  bool Compiled = true;
  // A flag a signal handler sets to a signal's number: the run ends at its
  // next statement or input wait as if by that signal (exit 128 + number).
  // Meanwhile the thread that called Run blocks kStopSignals, so that they
  // reach the run's own thread and interrupt its waits for input.
  const std::atomic<int>* StopSignal = nullptr;
};

// The signals a host turns into an orderly end through Options::StopSignal.
inline constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Where a run's script comes from. Name is what reports show.
struct Script {
  enum class Source { File, Text, Input };
  Source From = Source::File;
  std::string Name;
  std::string Body;  // Text only

  // The file at `path` (the name reports show).
  static Script File(std::string path) { return {Source::File, std::move(path), {}}; }
  // `text` itself, shown in reports as `name`.
  static Script Text(std::string name, std::string text) {
    return {Source::Text, std::move(name), std::move(text)};
  }
  // Options::Input up to its end (the console's input is then at its end).
  static Script FromInput(std::string name) { return {Source::Input, std::move(name), {}}; }
};

class ORLAMEK_API Engine {
 public:
  explicit Engine(Options options = {});
  ~Engine();
  Engine(Engine&&) noexcept;
  Engine& operator=(Engine&&) noexcept;
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Host routines, called by scripts as built-ins are: the arguments are
  // read and converted as for built-ins (by-reference ones must be
  // variables of exactly the parameter's type). A later definition of a name
  // replaces the earlier one, and a host routine replaces a built-in of its
  // name; a script's own routine of the name wins over both. Parameters
  // are of the value types (not None); at most 10, and at most 4096
  // routines. Throws std::invalid_argument for a name that is no word of the
  // language (a letter, then letters, digits and "_"), a reserved word, or a
  // type that cannot be one; std::logic_error while a run is in progress
  // (from inside one of its routines) or after the engine was moved from.
  void DefineProcedure(std::string_view name, std::vector<Parameter> parameters, HostRoutine routine);
  void DefineFunction(std::string_view name, std::vector<Parameter> parameters, Type result,
                      HostRoutine routine);

  // Runs routine `routine` of the script and answers how it ended. Every
  // run starts afresh; only the options and host routines stay. Never
  // throws: memory exhausted inside a run ends it as run-time stop 203, and
  // the host's streams throw nothing into it while it lasts. A Run from
  // inside one of this engine's own routines does nothing and answers
  // Ending::HostEnded with a message saying so.
  Result Run(const Script& script, std::string_view routine = "MAIN") noexcept;

  // Ends the run in progress at its next statement, as a stop of its own
  // (Ending::Cancelled), with its files written out; when no run is in
  // progress, the next run ends so at its first statement. Safe from any
  // thread and from a signal handler.
  void Cancel() noexcept;

  struct State;

 private:
  std::unique_ptr<State> S;
};

// Writes the stop line of exhausted memory ("Runtime error 203 at line 0
// offset 0.") without allocating, for a host whose own start-up ran out of
// memory before any run; answers 203.
ORLAMEK_API int WriteOutOfMemoryStop(std::ostream& out) noexcept;

}  // namespace orlamek
