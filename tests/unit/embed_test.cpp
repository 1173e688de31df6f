// The embedding interface as a host uses it: host routines of every
// parameter type called by scripts, the ends a host routine may ask for,
// the limits that end endless scripts, cancelling from another thread, the
// C interface, and many engines running at once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "orlamek/orlamek.h"
#include "orlamek/orlamek_c.h"

namespace {

using orlamek::Ending;
using orlamek::Engine;
using orlamek::HostCall;
using orlamek::Options;
using orlamek::Parameter;
using orlamek::Result;
using orlamek::Script;
using orlamek::Type;

struct Ran {
  Result End;
  std::string Output;
};

// Runs `main` as the body of MAIN (after `before`, the routines of the
// script) on an engine prepared by `prepare`.
template <class Prepare>
Ran RunMain(const std::string& main, Prepare prepare, Options options = {}, const std::string& before = {}) {
  std::ostringstream out;
  options.Output = &out;
  Engine engine(options);
  prepare(engine);
  Ran ran;
  ran.End = engine.Run(Script::Text("case.olk", before + "PROCEDURE MAIN\n" + main + "\nENDPROC\n"));
  ran.Output = out.str();
  return ran;
}

Ran RunMain(const std::string& main, Options options = {}) {
  return RunMain(
      main, [](Engine&) {}, options);
}

// --- host routines ---

struct ParameterCase {
  const char* Name;
  Type Kind;
  const char* Declared;  // the script's type word
  const char* Argument;  // an argument, or the initial value of the variable passed
  const char* Expected;  // the value the routine sees, in the parameter's type
};

// Test names stay the same from one discovery to the next.
void PrintTo(const ParameterCase& c, std::ostream* out) { *out << c.Name; }

// A by-value argument is converted to the parameter's type as a built-in's
// is; the function hands it back as its result, of the same type.
class EmbedParameters : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(EmbedParameters, ByValueArgumentsArriveConvertedAndResultsReturn) {
  const ParameterCase& c = GetParam();
  const auto echo = [&c](Engine& engine) {
    engine.DefineFunction("Echo", {{c.Kind}}, c.Kind, [kind = c.Kind](HostCall& call) {
      if (kind == Type::String || kind == Type::PChar)
        call.ReturnText(call.Text(0));
      else if (kind == Type::Boolean)
        call.ReturnTruth(call.Truth(0));
      else
        call.ReturnNumber(call.Number(0));
    });
  };
  const bool truth = c.Kind == Type::Boolean;
  const auto written = [truth](const std::string& value) {
    return truth ? "IF (" + value + ") WRITELN('yes') ELSE WRITELN('no') ENDIF" : "WRITELN(" + value + ")";
  };
  const Ran echoed = RunMain(written(std::string("Echo(") + c.Argument + ")"), echo);
  EXPECT_EQ(echoed.End.How, Ending::Normal) << echoed.Output;
  EXPECT_EQ(echoed.Output, RunMain(written(c.Expected)).Output);
}

// A by-reference argument is the caller's variable: the routine reads it
// and changes it in place.
TEST_P(EmbedParameters, ByReferenceArgumentsChangeTheCallersVariable) {
  const ParameterCase& c = GetParam();
  const auto bump = [&c](Engine& engine) {
    engine.DefineProcedure("Bump", {{c.Kind, true}}, [kind = c.Kind](HostCall& call) {
      bool stored = false;
      if (kind == Type::String || kind == Type::PChar)
        stored = call.SetText(0, std::string(call.Text(0)) + "!");
      else if (kind == Type::Boolean)
        stored = call.SetTruth(0, !call.Truth(0));
      else
        stored = call.SetNumber(0, call.Number(0) + 1);
      if (!stored) call.Fail();
    });
  };
  // What the routine does, as the script itself would do it to V.
  std::string change;
  switch (c.Kind) {
    case Type::String:
    case Type::PChar: change = "V := V + '!'"; break;
    case Type::Boolean: change = "V := (NOT V)"; break;
    default: change = "V := V + 1"; break;
  }
  // Three times in a loop, whose body runs compiled after its first pass.
  const std::string declare = std::string("GLOBAL K : INTEGER; V : ") + c.Declared + " = " + c.Argument +
                              " ENDVAR\nFOR K := 1 TO 3\n";
  const std::string write = c.Kind == Type::Boolean
                                ? "\nENDFOR\nIF (V) WRITELN('yes') ELSE WRITELN('no') ENDIF"
                                : "\nENDFOR\nWRITELN(V)";
  const Ran bumped = RunMain(declare + "Bump(V)" + write, bump);
  EXPECT_EQ(bumped.End.How, Ending::Normal) << bumped.Output;
  EXPECT_EQ(bumped.Output, RunMain(declare + change + write).Output);
}

INSTANTIATE_TEST_SUITE_P(
    EveryType, EmbedParameters,
    ::testing::Values(ParameterCase{"real", Type::Real, "REAL", "2.5", "2.5"},
                      ParameterCase{"integer_keeps_16_bits", Type::Integer, "INTEGER", "70000", "4464"},
                      ParameterCase{"word_keeps_16_bits", Type::Word, "WORD", "-1", "65535"},
                      ParameterCase{"byte_keeps_8_bits", Type::Byte, "BYTE", "300", "44"},
                      ParameterCase{"longint_truncates", Type::LongInt, "LONGINT", "2.9", "2"},
                      ParameterCase{"string", Type::String, "STRING", "'abc'", "'abc'"},
                      ParameterCase{"pchar", Type::PChar, "PCHAR", "'abc'", "'abc'"},
                      ParameterCase{"boolean", Type::Boolean, "BOOLEAN", "(TRUE)", "(TRUE)"}),
    [](const ::testing::TestParamInfo<ParameterCase>& param) { return std::string(param.param.Name); });

TEST(EmbedHostRoutines, AByReferenceArgumentMustBeAVariableOfItsType) {
  const auto define = [](Engine& engine) {
    engine.DefineProcedure("Bump", {{Type::Real, true}}, [](HostCall& call) { call.SetNumber(0, 1); });
  };
  const Ran literal = RunMain("Bump(3)", define);
  EXPECT_EQ(literal.End.How, Ending::ScriptError);
  EXPECT_EQ(literal.End.Message, "Varaible Expected");
  const Ran integer = RunMain("GLOBAL I : INTEGER ENDVAR\nBump(I)", define);
  EXPECT_EQ(integer.End.How, Ending::ScriptError);
}

TEST(EmbedHostRoutines, AFailedCallIsReportedAtTheCall) {
  const Ran ran = RunMain("WRITELN('before')\n  WRITELN(Check(2))", [](Engine& engine) {
    engine.DefineFunction("Check", {{Type::Real}}, Type::Real, [](HostCall& call) { call.Fail(); });
  });
  EXPECT_EQ(ran.End.How, Ending::ScriptError);
  EXPECT_EQ(ran.End.ExitCode, 100);
  EXPECT_EQ(ran.End.Message, "Function Execution Failed");
  EXPECT_EQ(ran.End.Line, 3u);
  EXPECT_NE(ran.Output.find("before\r\n"), std::string::npos);
  EXPECT_NE(ran.Output.find("Error recieved : Function Execution Failed\r\n"), std::string::npos);
}

TEST(EmbedHostRoutines, AHostRoutineEndsTheRunWithItsOwnMessage) {
  const auto define = [](Engine& engine) {
    engine.DefineProcedure("Quit", {{Type::String}}, [](HostCall& call) { call.EndRun(call.Text(0)); });
    engine.DefineProcedure("Throws", {}, [](HostCall&) { throw std::runtime_error("the host gave up"); });
  };
  const Ran ended = RunMain("WRITELN('kept')\n  Quit('no more')\n  WRITELN('never')", define);
  EXPECT_EQ(ended.End.How, Ending::HostEnded);
  EXPECT_EQ(ended.End.ExitCode, 100);
  EXPECT_EQ(ended.End.Message, "no more");
  EXPECT_NE(ended.Output.find("kept\r\nInterpreter Error on line 3"), std::string::npos) << ended.Output;
  EXPECT_EQ(ended.Output.find("never"), std::string::npos);
  const Ran threw = RunMain("Throws", define);
  EXPECT_EQ(threw.End.How, Ending::HostEnded);
  EXPECT_EQ(threw.End.Message, "the host gave up");
}

// A script's own routine wins over a host routine of its name, as over a
// built-in; a host routine wins over a built-in.
TEST(EmbedHostRoutines, TheScriptsOwnRoutineWinsAndTheHostsReplacesABuiltin) {
  const auto define = [](Engine& engine) {
    engine.DefineFunction("Twice", {{Type::Real}}, Type::Real,
                          [](HostCall& call) { call.ReturnNumber(2 * call.Number(0)); });
    engine.DefineFunction("sqrt", {{Type::Real}}, Type::Real, [](HostCall& call) { call.ReturnNumber(-1); });
  };
  const std::string own = "FUNCTION Twice(X : REAL) : REAL\n  RETURN 3 * X\nENDFUNC\n";
  const Ran ran = RunMain("WRITELN(Twice(2), sqrt(4))", define, {}, own);
  EXPECT_EQ(ran.Output, RunMain("WRITELN(6, -1)").Output);
}

TEST(EmbedHostRoutines, ReadAndSetTheScriptsGlobals) {
  const auto define = [](Engine& engine) {
    engine.DefineProcedure("Swap", {}, [](HostCall& call) {
      const std::optional<orlamek::Value> count = call.Global("count");
      const std::optional<orlamek::Value> name = call.Global("NAME");
      if (!count || !name || call.Global("missing")) return call.Fail();
      call.SetGlobal("Count", orlamek::Value::OfNumber(count->Number * 10));
      call.SetGlobal("Name", orlamek::Value::OfText(name->Text + "?"));
      if (call.SetGlobal("Count", orlamek::Value::OfText("x")) || call.SetGlobal("missing", {})) call.Fail();
    });
  };
  const Ran ran = RunMain(
      "GLOBAL Count : INTEGER = 4; Name : PCHAR = 'who' ENDVAR\n  Swap\n  WRITELN(Count, Name)", define);
  EXPECT_EQ(ran.End.How, Ending::Normal) << ran.Output;
  EXPECT_EQ(ran.Output, RunMain("WRITELN(40, 'who?')").Output);
}

// A value the variable's type cannot take stops the run as the language's
// own store would, once the routine has returned.
TEST(EmbedHostRoutines, AValueBeyondTheTypeStopsTheRunAfterTheRoutine) {
  const Ran ran = RunMain("GLOBAL I : INTEGER ENDVAR\n  Big(I)\n  WRITELN('never')", [](Engine& engine) {
    engine.DefineProcedure("Big", {{Type::Integer, true}}, [](HostCall& call) { call.SetNumber(0, 1e12); });
  });
  EXPECT_EQ(ran.End.How, Ending::RuntimeStop);
  EXPECT_EQ(ran.End.ExitCode, 207);
  EXPECT_EQ(ran.Output.find("never"), std::string::npos);
}

TEST(EmbedHostRoutines, NamesAndTypesAScriptCannotCallAreRefused) {
  Engine engine;
  const auto nothing = [](HostCall&) {};
  for (const char* name :
       {"", "WRITE", "endproc", "1st", "two words", "a-b", "A234567890123456789012345678901"})
    EXPECT_THROW(engine.DefineProcedure(name, {}, nothing), std::invalid_argument) << name;
  EXPECT_THROW(engine.DefineProcedure("P", {{Type::None}}, nothing), std::invalid_argument);
  EXPECT_THROW(engine.DefineProcedure("P", std::vector<Parameter>(11), nothing), std::invalid_argument);
  EXPECT_NO_THROW(engine.DefineProcedure("_Host_2", std::vector<Parameter>(10), nothing));
}

// --- scripts, reports and results ---

TEST(EmbedRuns, ATextScriptIsReportedByItsName) {
  std::ostringstream errors;
  Options options;
  options.Errors = &errors;
  options.UnixReports = true;
  const Ran ran = RunMain("  WRITELN(1 +)", options);
  EXPECT_EQ(ran.End.How, Ending::ScriptError);
  EXPECT_EQ(ran.End.Line, 2u);
  EXPECT_EQ(errors.str().rfind("case.olk:2:", 0), 0u) << errors.str();
}

TEST(EmbedRuns, EveryRunStartsAfresh) {
  std::ostringstream out;
  Options options;
  options.Output = &out;
  Engine engine(options);
  const Script script = Script::Text("again.olk", "PROCEDURE MAIN\n WRITELN(random(100))\nENDPROC\n");
  engine.Run(script);
  engine.Run(script);
  const std::string once = out.str().substr(0, out.str().size() / 2);
  EXPECT_EQ(out.str(), once + once);
  EXPECT_EQ(engine.Run(Script::File("/nonexistent/x.olk")).How, Ending::ScriptError);
}

// The engine refuses what would pull the host routines from under a run.
TEST(EmbedRuns, AMovedFromOrRunningEngineRefusesDefinitionsAndRuns) {
  Engine engine;
  engine.DefineProcedure("Define", {},
                         [&engine](HostCall&) { engine.DefineProcedure("Late", {}, [](HostCall&) {}); });
  engine.DefineProcedure("Again", {}, [&engine](HostCall& call) {
    call.EndRun(engine.Run(Script::Text("inner.olk", "PROCEDURE MAIN\nENDPROC\n")).Message);
  });
  const Result defined = engine.Run(Script::Text("d.olk", "PROCEDURE MAIN\n Define\nENDPROC\n"));
  EXPECT_EQ(defined.How, Ending::HostEnded);
  EXPECT_NE(defined.Message.find("before a run"), std::string::npos) << defined.Message;
  const Result again = engine.Run(Script::Text("a.olk", "PROCEDURE MAIN\n Again\nENDPROC\n"));
  EXPECT_EQ(again.How, Ending::HostEnded);
  EXPECT_NE(again.Message.find("running already"), std::string::npos) << again.Message;
  Engine moved(std::move(engine));
  EXPECT_THROW(engine.DefineProcedure("P", {}, [](HostCall&) {}), std::logic_error);  // NOLINT: moved from
  EXPECT_EQ(engine.Run(Script::Text("m.olk", "PROCEDURE MAIN\nENDPROC\n")).How, Ending::HostEnded);
  EXPECT_EQ(moved.Run(Script::Text("m.olk", "PROCEDURE MAIN\nENDPROC\n")).How, Ending::Normal);
}

// A host stream that throws on failure does not throw into the run: the
// failed console is the run's result.
TEST(EmbedRuns, AStreamThatThrowsOnFailureEndsNoHost) {
  struct Refusing : std::streambuf {
    int_type overflow(int_type) override { return traits_type::eof(); }
  } refusing;
  std::ostream out(&refusing);
  out.exceptions(std::ios::badbit);
  std::ostringstream errors;
  Options options;
  options.Output = &out;
  options.Errors = &errors;
  const Result result =
      Engine(options).Run(Script::Text("w.olk", "PROCEDURE MAIN\n WRITELN('lost')\nENDPROC\n"));
  EXPECT_EQ(result.ExitCode, 74);
  EXPECT_EQ(result.Message, "standard output: write error");
  EXPECT_EQ(out.exceptions(), std::ios::badbit);
}

// --- limits ---

constexpr const char* kEndless =
    "GLOBAL I : LONGINT ENDVAR\n  WRITELN('started')\n  WHILE (TRUE)\n    I := I + 1\n  WEND";

TEST(EmbedLimits, AStatementBudgetEndsAnEndlessScript) {
  Options options;
  options.StatementBudget = 10000;
  const Ran ran = RunMain(kEndless, options);
  EXPECT_EQ(ran.End.How, Ending::StatementBudget);
  EXPECT_EQ(ran.End.ExitCode, 250);
  EXPECT_EQ(ran.Output.rfind("started\r\n", 0), 0u);
}

TEST(EmbedLimits, AMemoryBoundEndsAScriptThatGrowsWithItsFilesWrittenOut) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("orlamek_bound_" + std::to_string(::getpid()) + ".txt");
  Options options;
  options.MemoryBound = 1 << 20;
  const Ran ran =
      RunMain("GLOBAL F : TEXT = '" + file.string() +
                  "'; P : PCHAR = 'x' ENDVAR\n  rewrite(F)\n  WRITELN(F, 'kept')\n  WRITELN('growing')\n"
                  "  WHILE (TRUE)\n    P := P + P\n  WEND",
              options);
  EXPECT_EQ(ran.End.How, Ending::MemoryBound);
  EXPECT_EQ(ran.End.ExitCode, 203);
  EXPECT_NE(ran.Output.find("growing\r\nRuntime error 203 at line"), std::string::npos) << ran.Output;
  std::ifstream written(file);
  std::string line;
  std::getline(written, line);
  EXPECT_EQ(line, "kept\r");
  std::filesystem::remove(file);
  // The bound is the run's: the next one starts from nothing held.
  EXPECT_EQ(RunMain("WRITELN('small')", options).End.How, Ending::Normal);
}

// The compiled path builds string expressions in buffers of its own; they
// count as the text's string values do, so both paths stop the same script.
TEST(EmbedLimits, AMemoryBoundHoldsForStringsBuiltInCompiledCode) {
  std::string terms = "P";
  for (int i = 0; i < 15; ++i) terms += " + P";
  for (const bool compiled : {true, false}) {
    Options options;
    options.MemoryBound = 512 << 10;
    options.Compiled = compiled;
    const Ran ran = RunMain(
        "GLOBAL P : PCHAR = 'x'; L : LONGINT; I : INTEGER ENDVAR\n  FOR I := 1 TO 17\n    L := length(" +
            terms + ")\n    P := P + P\n  ENDFOR",
        options);
    EXPECT_EQ(ran.End.How, Ending::MemoryBound) << "compiled " << compiled;
  }
}

TEST(EmbedLimits, ADeadlineEndsAnEndlessScript) {
  Options options;
  options.Deadline = std::chrono::milliseconds(30);
  const Ran ran = RunMain(kEndless, options);
  EXPECT_EQ(ran.End.How, Ending::Deadline);
  EXPECT_EQ(ran.End.ExitCode, 251);
  EXPECT_NE(ran.Output.find("started\r\nRuntime error 251 at line"), std::string::npos);
  options.Deadline = std::chrono::milliseconds::max();  // beyond the clock: none
  EXPECT_EQ(RunMain("WRITELN('in time')", options).End.How, Ending::Normal);
}

// A host routine that outlasts the deadline cannot carry the run past the
// check: the statement after its call never runs.
TEST(EmbedLimits, ARoutineThatTakesLongMeetsTheCheckWhenItReturns) {
  Options options;
  options.Deadline = std::chrono::milliseconds(10);
  const Ran ran = RunMain(
      "Slow\n  WRITELN('after')",
      [](Engine& engine) {
        engine.DefineProcedure(
            "Slow", {}, [](HostCall&) { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
      },
      options);
  EXPECT_EQ(ran.End.How, Ending::Deadline);
  EXPECT_EQ(ran.Output.find("after"), std::string::npos);
}

TEST(EmbedCancel, AnotherThreadCancelsARunThatLoopsForever) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("orlamek_cancel_" + std::to_string(::getpid()) + ".txt");
  std::ostringstream out;
  Options options;
  options.Output = &out;
  Engine engine(options);
  std::atomic<bool> started{false};
  engine.DefineProcedure("Started", {}, [&started](HostCall&) { started = true; });
  std::thread canceller([&] {
    while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    engine.Cancel();
  });
  const Result result = engine.Run(Script::Text(
      "loop.olk",
      "PROCEDURE MAIN\n GLOBAL F : TEXT = '" + file.string() +
          "' ENDVAR\n rewrite(F)\n WRITELN(F, 'written')\n Started\n WHILE (TRUE) WEND\nENDPROC\n"));
  canceller.join();
  EXPECT_EQ(result.How, Ending::Cancelled);
  EXPECT_EQ(result.ExitCode, 252);
  EXPECT_EQ(result.Message, "cancelled");
  std::ifstream written(file);
  std::string line;
  std::getline(written, line);
  EXPECT_EQ(line, "written\r");
  std::filesystem::remove(file);
}

// A cancel that comes before the run ends it at its first statement; the
// run's end clears it for the next.
TEST(EmbedCancel, ACancelBeforeARunEndsThatRunOnly) {
  Engine engine;
  engine.Cancel();
  const Script script = Script::Text("c.olk", "PROCEDURE MAIN\n WRITELN('x')\nENDPROC\n");
  EXPECT_EQ(engine.Run(script).How, Ending::Cancelled);
  EXPECT_EQ(engine.Run(script).How, Ending::Normal);
}

// --- the C interface ---

struct CapturedOutput {
  std::string Text;
};

int Capture(void* user, const char* data, size_t size) {
  static_cast<CapturedOutput*>(user)->Text.append(data, size);
  return 0;
}

// Every text handed out stays as it was until the routine returns, even
// once the variable it came from has changed.
void Scale(orlamek_call* call, void* user) {
  const double factor = *static_cast<double*>(user);
  size_t length = 0;
  const char* text = orlamek_arg_text(call, 0, &length);
  orlamek_value limit{};
  orlamek_value name{};
  if (orlamek_get_global(call, "Name", &name) != 0 || orlamek_get_global(call, "Limit", &limit) != 0)
    return orlamek_fail(call);
  const char* before = orlamek_arg_text(call, 1, nullptr);
  orlamek_set_text(call, 1, text, length);
  if (std::string(before) != "a long text that the call replaces" ||
      std::string(name.text) != "a long name of a global")
    return orlamek_fail(call);
  orlamek_return_number(call, orlamek_arg_number(call, 2) * factor + limit.number);
}

TEST(EmbedCInterface, AHostInCRunsAScriptWithARoutine) {
  CapturedOutput output;
  orlamek_options options;
  orlamek_options_init(&options);
  options.output = &Capture;
  options.output_user = &output;
  orlamek_engine* engine = orlamek_engine_new(&options);
  ASSERT_NE(engine, nullptr);
  double factor = 3;
  const int types[] = {ORLAMEK_STRING, ORLAMEK_STRING, ORLAMEK_REAL};
  const int byRef[] = {0, 1, 0};
  EXPECT_EQ(orlamek_define(engine, "Scale", types, byRef, 3, ORLAMEK_REAL, &Scale, &factor), 0);
  EXPECT_EQ(orlamek_define(engine, "IF", nullptr, nullptr, 0, ORLAMEK_NONE, &Scale, &factor), -1);
  const std::string script =
      "PROCEDURE MAIN\n GLOBAL Limit : REAL = 0.5; S : STRING = 'a long text that the call replaces';"
      " Name : PCHAR = 'a long name of a global' ENDVAR\n WRITELN(Scale('copied', S, 2), S)\n"
      " WRITELN(Scale(1))\nENDPROC\n";
  orlamek_result result;
  EXPECT_EQ(orlamek_run_text(engine, "c.olk", script.data(), script.size(), nullptr, &result), 100);
  EXPECT_EQ(result.ending, ORLAMEK_SCRIPT_ERROR);
  EXPECT_EQ(result.line, 4u);
  EXPECT_STREQ(result.message, "Type Mismatch");
  EXPECT_EQ(output.Text.substr(0, output.Text.find("\r\n")),
            RunMain("WRITELN(6.5, 'copied')").Output.substr(0, output.Text.find("\r\n")));
  EXPECT_EQ(orlamek_run_text(engine, nullptr, "", 0, nullptr, &result), -1);
  EXPECT_EQ(result.exit_code, -1);
  EXPECT_STREQ(result.message, "invalid argument");
  orlamek_engine_free(engine);
}

// A write the host refused fails that run's console, not the next run's.
TEST(EmbedCInterface, ARefusedWriteFailsOnlyItsOwnRun) {
  struct Console {
    bool Refusing = true;
    std::string Text;
  } console;
  CapturedOutput errors;
  orlamek_options options;
  orlamek_options_init(&options);
  options.output = [](void* user, const char* data, size_t size) {
    auto& into = *static_cast<Console*>(user);
    if (into.Refusing) return 1;
    into.Text.append(data, size);
    return 0;
  };
  options.output_user = &console;
  options.errors = &Capture;
  options.errors_user = &errors;
  orlamek_engine* engine = orlamek_engine_new(&options);
  const std::string script = "PROCEDURE MAIN\n WRITELN('x')\nENDPROC\n";
  EXPECT_EQ(orlamek_run_text(engine, "r.olk", script.data(), script.size(), nullptr, nullptr), 74);
  console.Refusing = false;
  EXPECT_EQ(orlamek_run_text(engine, "r.olk", script.data(), script.size(), nullptr, nullptr), 0);
  EXPECT_EQ(console.Text, "x\r\n");
  orlamek_engine_free(engine);
}

// --- many engines at once ---

// Eight engines on eight threads, each running its own script over and
// over: every output is the one a lone run gives (and, under the thread
// sanitizer, no two runs share a byte of state).
TEST(EmbedThreads, EightEnginesRunAtOnceAsEachRunsAlone) {
  constexpr int kThreads = 8;
  constexpr int kRuns = 1000;
  std::vector<std::string> scripts;
  for (int t = 0; t < kThreads; ++t)
    scripts.push_back("PROCEDURE MAIN\n GLOBAL I : INTEGER; S : PCHAR = '' ENDVAR\n FOR I := 1 TO " +
                      std::to_string(5 + t) + "\n  S := S + 'ab'\n  WRITELN(I * " + std::to_string(t + 1) +
                      ", random(1000), sqrt(I), S)\n ENDFOR\n WRITELN(Seen(" + std::to_string(t) +
                      "))\nENDPROC\n");
  const auto define = [](Engine& engine) {
    engine.DefineFunction("Seen", {{Type::LongInt}}, Type::LongInt,
                          [](HostCall& call) { call.ReturnNumber(call.Number(0) * 7); });
  };
  std::vector<std::string> alone(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    std::ostringstream out;
    Options options;
    options.Output = &out;
    Engine engine(options);
    define(engine);
    engine.Run(Script::Text("t.olk", scripts[t]));
    alone[t] = out.str();
  }
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::ostringstream out;
      Options options;
      options.Output = &out;
      options.Compiled = t % 2 == 0;
      Engine engine(options);
      define(engine);
      for (int run = 0; run < kRuns; ++run) {
        out.str({});
        engine.Run(Script::Text("t.olk", scripts[t]));
        if (out.str() != alone[t]) ++mismatches[t];
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
