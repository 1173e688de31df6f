// Micro-benchmarks of the table lookups on the interpreter's hottest paths:
// FindLine for every line fetched, FindKeyword, FindVar for every identifier,
// and the Store/DeleteVar churn of routine calls.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/keywords.h"
#include "tables/code_table.h"
#include "tables/keyword_table.h"
#include "tables/var_table.h"

namespace orlamek {
namespace {

// A name with a number: prefix then decimal digits. (Built by appending: g++ 12
// at -O3 warns falsely on a literal + std::string.)
std::string Numbered(std::string_view prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

std::vector<std::string> VarNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(Numbered("VARIABLE", i * 7919 % 100003));
  return names;
}

// Half the variables global, half locals of depth 3, looked up in turn.
void BM_FindVar(benchmark::State& state) {
  const std::vector<std::string> names = VarNames(static_cast<int>(state.range(0)));
  VarTable vars("VAR");
  for (std::size_t i = 0; i < names.size(); ++i) {
    vars.Rec->Level = i % 2 ? 3 : -1;
    vars.Rec->Name = names[i];
    vars.Store();
  }
  std::size_t next = 0;
  for (auto _ : state) {
    const std::int16_t level = next % 2 ? 3 : -1;
    benchmark::DoNotOptimize(vars.FindVar(level, names[next]));
    if (++next == names.size()) next = 0;
  }
}
BENCHMARK(BM_FindVar)->Arg(10)->Arg(10000);

// The scanner's first test of an identifier, which usually misses.
void BM_FindVarMiss(benchmark::State& state) {
  const std::vector<std::string> names = VarNames(static_cast<int>(state.range(0)));
  VarTable vars("VAR");
  for (const std::string& name : names) {
    vars.Rec->Level = -1;
    vars.Rec->Name = name;
    vars.Store();
  }
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(vars.FindVar(3, names[next]));
    if (++next == names.size()) next = 0;
  }
}
BENCHMARK(BM_FindVarMiss)->Arg(10)->Arg(10000);

// Lines are fetched mostly in order, with jumps back like a loop's.
void BM_FindLine(benchmark::State& state) {
  constexpr std::int32_t kLines = 16000;
  CodeTable code("CODE");
  for (std::int32_t line = 1; line <= kLines; ++line) code.StoreLine(line);
  std::int32_t line = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(code.FindLine(line));
    line = line == kLines ? 1 : line + 1;
  }
}
BENCHMARK(BM_FindLine);

void BM_FindKeyword(benchmark::State& state) {
  KeywordTable keywords("CMD");
  for (const KeywordEntry& entry : kReservedWords) {
    keywords.Rec->TokenCode = static_cast<std::int16_t>(entry.Code);
    keywords.StoreKeyword(entry.Word);
  }
  const std::array<std::string_view, 6> misses = {"X", "COUNTER", "I", "TOTAL", "NAME", "MAXVALUE"};
  const bool hit = state.range(0) == 1;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::string_view word =
        hit ? kReservedWords[next % kReservedWords.size()].Word : misses[next % misses.size()];
    benchmark::DoNotOptimize(keywords.FindKeyword(word));
    ++next;
  }
  state.SetLabel(hit ? "keywords" : "identifiers");
}
BENCHMARK(BM_FindKeyword)->Arg(1)->Arg(0);

// One call's worth of variable churn: three locals stored one level deeper
// than the existing ones, then deleted, over a table of 100 globals.
void BM_StoreDeleteVarChurn(benchmark::State& state) {
  const std::vector<std::string> globals = VarNames(100);
  const std::array<std::string_view, 3> locals = {"I", "RESULT", "N"};
  VarTable vars("VAR");
  for (const std::string& name : globals) {
    vars.Rec->Level = -1;
    vars.Rec->Name = name;
    vars.Store();
  }
  for (auto _ : state) {
    for (std::string_view name : locals) {
      vars.Rec->Level = 1;
      vars.Rec->Name = name;
      vars.Rec->VarType = 8;
      vars.Store();
    }
    for (std::string_view name : locals) benchmark::DoNotOptimize(vars.DeleteVar(1, name));
  }
  state.SetItemsProcessed(state.iterations() * 6);
}
BENCHMARK(BM_StoreDeleteVarChurn);

}  // namespace
}  // namespace orlamek
