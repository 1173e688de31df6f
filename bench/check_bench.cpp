// The checker on a script of 16,000 lines, as an editor's server re-checks
// it on every change: globals, and routines of the usual statements
// (assignments, IF/ELSE, WHILE, FOR, REPEAT, calls, output and string
// built-ins), each calling the next. Also the checking of one routine's
// change-sized script, the floor of every answer.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "orlamek/check.h"

namespace {

std::string LargeScript(int routines) {
  std::ostringstream s;
  s << "PROCEDURE MAIN\n"
       "  GLOBAL\n"
       "    Total : LONGINT = 0\n"
       "    Name : STRING = 'start'\n"
       "    Ratio : REAL = 0.5\n"
       "    Done : BOOLEAN = (FALSE)\n"
       "  ENDVAR\n"
       "  Step0(3)\n"
       "  WRITELN('total', Total, Name)\n"
       "ENDPROC\n\n";
  for (int i = 0; i < routines; ++i) {
    s << "PROCEDURE Step" << i << "(N : INTEGER)\n"
      << "  LOCAL I : INTEGER; K : LONGINT = 1; S : STRING = 'x' ENDVAR\n"
      << "  { the usual statements of a routine }\n"
      << "  FOR I := 1 TO N\n"
      << "    K := K * 2 + I % 3\n"
      << "    IF ((K > 100) AND NOT Done)\n"
      << "      Total := Total + K\n"
      << "    ELSE\n"
      << "      S := S + copy(Name, 1, 2)\n"
      << "    ENDIF\n"
      << "  ENDFOR\n"
      << "  WHILE (K > 1)\n"
      << "    K := K / 2\n"
      << "    Ratio := Ratio * 1.5 + sqrt(Ratio)\n"
      << "  WEND\n"
      << "  REPEAT inc(K) UNTIL (K >= 3)\n"
      << "  IF (length(S) > 200) S := 'y' ENDIF\n"
      << "  WRITELN('step', N, S)\n";
    if (i + 1 < routines) s << "  Step" << i + 1 << "(N)\n";
    s << "ENDPROC\n\n";
  }
  return s.str();
}

void CheckLargeScript(benchmark::State& state) {
  const std::string script = LargeScript(760);  // 15,971 lines
  std::size_t findings = 0;
  for (auto _ : state) {
    const orlamek::check::Report report = orlamek::check::Check(script);
    findings = report.Findings.size();
    benchmark::DoNotOptimize(report);
  }
  state.counters["lines"] = static_cast<double>(std::count(script.begin(), script.end(), '\n'));
  state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(CheckLargeScript)->Unit(benchmark::kMillisecond);

void CheckSmallScript(benchmark::State& state) {
  const std::string script = LargeScript(1);
  for (auto _ : state) benchmark::DoNotOptimize(orlamek::check::Check(script));
}
BENCHMARK(CheckSmallScript)->Unit(benchmark::kMicrosecond);

}  // namespace
