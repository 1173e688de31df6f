// Scanner hot paths: NextToken over realistic statement lines (words that
// are keywords, variables and unknown names, numbers, strings, operators and
// a remark), PeekToken, and a PushPos/PopPos pair.
#include <benchmark/benchmark.h>

#include "bench/loaded_script.h"

namespace {

using orlamek::Interpreter;

constexpr const char* kLines =
    "  IF (Count < Limit) AND NOT Done\n"
    "    Total := Total + Price * 1.15 - Discount;  { running sum }\n"
    "    WRITELN('Total so far: ', Total, ' for ', Name);\n"
    "    Count := Count + 1\n"
    "  ENDIF\n";

// An interpreter holding the lines above, with its variables declared.
class Loaded : public orlamek::bench::LoadedScript {
 public:
  Loaded() : LoadedScript("scan", kLines) {
    Interpreter& interpreter = Get();
    for (const char* name : {"COUNT", "LIMIT", "DONE", "TOTAL", "PRICE", "DISCOUNT", "NAME"}) {
      *interpreter.Vars->Rec = orlamek::VarRec{};
      interpreter.Vars->Rec->Level = -1;
      interpreter.Vars->Rec->Name = name;
      interpreter.Vars->Rec->VarType = 5;
      interpreter.Vars->Store();
    }
  }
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
