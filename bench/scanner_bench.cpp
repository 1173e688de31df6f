// Scanner hot paths: NextToken over realistic statement lines (words that
// are keywords, variables and unknown names, numbers, strings, operators and
// a remark), PeekToken, and a PushPos/PopPos pair.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/interpreter.h"

namespace {

using orlamek::Interpreter;

constexpr const char* kLines =
    "  IF (Count < Limit) AND NOT Done\n"
    "    Total := Total + Price * 1.15 - Discount;  { running sum }\n"
    "    WRITELN('Total so far: ', Total, ' for ', Name);\n"
    "    Count := Count + 1\n"
    "  ENDIF\n";

// An interpreter holding the lines above, with its variables declared.
class Loaded {
 public:
  Loaded() {
    path_ = std::filesystem::temp_directory_path() / ("orlamek_bench_" + std::to_string(::getpid()) + ".olk");
    std::ofstream(path_) << kLines;
    interpreter_.Init();
    interpreter_.LoadFile(path_.string());
    for (const char* name : {"COUNT", "LIMIT", "DONE", "TOTAL", "PRICE", "DISCOUNT", "NAME"}) {
      *interpreter_.Vars->Rec = orlamek::VarRec{};
      interpreter_.Vars->Rec->Level = -1;
      interpreter_.Vars->Rec->Name = name;
      interpreter_.Vars->Rec->VarType = 5;
      interpreter_.Vars->Store();
    }
  }
  ~Loaded() { std::filesystem::remove(path_); }
  Interpreter& Get() { return interpreter_; }

 private:
  std::filesystem::path path_;
  std::ostringstream out_;
  std::istringstream in_;
  Interpreter interpreter_{out_, in_};
};

void BM_NextToken(benchmark::State& state) {
  Loaded loaded;
  Interpreter& interpreter = loaded.Get();
  interpreter.JumpTo(1, 1);
  std::int64_t tokens = 0;
  for (auto _ : state) {
    interpreter.NextToken();
    if (interpreter.Token == orlamek::tkEnd) interpreter.JumpTo(1, 1);
    ++tokens;
  }
  state.SetItemsProcessed(tokens);
}
BENCHMARK(BM_NextToken);

void BM_PeekToken(benchmark::State& state) {
  Loaded loaded;
  Interpreter& interpreter = loaded.Get();
  interpreter.JumpTo(2, 1);
  interpreter.NextToken();  // TOTAL; the look-ahead is ":="
  for (auto _ : state) benchmark::DoNotOptimize(interpreter.PeekToken());
}
BENCHMARK(BM_PeekToken);

void BM_PushPopPos(benchmark::State& state) {
  Loaded loaded;
  Interpreter& interpreter = loaded.Get();
  interpreter.JumpTo(3, 1);
  interpreter.NextToken();
  for (auto _ : state) {
    interpreter.PushPos();
    interpreter.PopPos();
  }
}
BENCHMARK(BM_PushPopPos);

}  // namespace
