// Text files per line: WRITELN of a short line to a file open for writing,
// and READLN of one line back into a STRING. Each benchmark iteration runs a
// routine of 1,000 lines; the figures are per line.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/loaded_script.h"

namespace {

constexpr int kLines = 1000;

std::string Script() {
  const std::string file = (std::filesystem::temp_directory_path() / "orlamek_bench_lines.txt").string();
  return "PROCEDURE SETUP\n"
         "  GLOBAL F : TEXT; I : LONGINT; S : STRING ENDVAR\n"
         "  assign(F, '" +
         file +
         "')\n"
         "ENDPROC\n"
         "PROCEDURE WRITELINES\n"
         "  rewrite(F)\n"
         "  FOR I := 1 TO 1000 WRITELN(F, 'a short line of text') ENDFOR\n"
         "  close(F)\n"
         "ENDPROC\n"
         "PROCEDURE READLINES\n"
         "  reset(F)\n"
         "  FOR I := 1 TO 1000 READLN(F, S) ENDFOR\n"
         "  close(F)\n"
         "ENDPROC\n";
}

void RunLines(benchmark::State& state, const char* routine) {
  const std::string script = Script();
  orlamek::bench::LoadedScript loaded("files", script.c_str());
  orlamek::bench::ChoosePath(state, loaded);
  loaded.Get().RunRoutine("SETUP");
  loaded.Get().RunRoutine("WRITELINES");
  orlamek::bench::TimeRoutine(state, loaded.Get(), routine, kLines);
}

// Each includes the FOR pass around it (see BM_ForPass) and one open and
// close per 1,000 lines.
void BM_WritelnToFile(benchmark::State& state) { RunLines(state, "WRITELINES"); }
BENCHMARK(BM_WritelnToFile)->Arg(0)->Arg(1);

void BM_ReadlnFromFile(benchmark::State& state) { RunLines(state, "READLINES"); }
BENCHMARK(BM_ReadlnFromFile)->Arg(0)->Arg(1);

}  // namespace
