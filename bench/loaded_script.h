// An interpreter with a script loaded from text, for the benchmarks: the
// text goes to a temporary file that lives as long as the interpreter.
// Output is captured and discarded; standard input is empty. TimeRoutine
// times one routine of it run over and over.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/interpreter.h"
#include "host/program.h"

namespace orlamek::bench {

class LoadedScript {
 public:
  LoadedScript(const char* tag, const char* source) {
    path_ = std::filesystem::temp_directory_path() /
            ("orlamek_bench_" + std::string(tag) + "_" + std::to_string(::getpid()) + ".olk");
    std::ofstream(path_) << source;
    InstallCompiledExecution(interpreter_);
    interpreter_.Init();
    interpreter_.LoadFile(path_.string());
  }
  ~LoadedScript() { std::filesystem::remove(path_); }
  LoadedScript(const LoadedScript&) = delete;
  LoadedScript& operator=(const LoadedScript&) = delete;
  Interpreter& Get() { return interpreter_; }
  // Every statement runs from its text from now on, as in the build without
  // compiled execution.
  void TextOnly() { interpreter_.InstallRunner(nullptr); }

 private:
  std::filesystem::path path_;
  std::ostringstream out_;
  std::istringstream in_;
  Interpreter interpreter_{out_, in_};
};

// Benchmarks taking the path as their argument: 0 runs every statement from
// its text, 1 compiled.
inline void ChoosePath(benchmark::State& state, LoadedScript& loaded) {
  if (state.range(0) == 0) loaded.TextOnly();
  state.SetLabel(state.range(0) == 0 ? "text" : "compiled");
}

// Runs `routine` once per benchmark iteration and counts `items` units of
// work (passes, calls, lines) for each run.
inline void TimeRoutine(benchmark::State& state, Interpreter& interpreter, const char* routine,
                        std::int64_t items) {
  for (auto _ : state) interpreter.RunRoutine(routine);
  state.SetItemsProcessed(state.iterations() * items);
}

}  // namespace orlamek::bench
