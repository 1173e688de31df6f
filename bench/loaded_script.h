// An interpreter with a script loaded from text, for the benchmarks: the
// text goes to a temporary file that lives as long as the interpreter.
// Output is captured and discarded; standard input is empty.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/interpreter.h"

namespace orlamek::bench {

class LoadedScript {
 public:
  LoadedScript(const char* tag, const char* source) {
    path_ = std::filesystem::temp_directory_path() /
            ("orlamek_bench_" + std::string(tag) + "_" + std::to_string(::getpid()) + ".olk");
    std::ofstream(path_) << source;
    interpreter_.Init();
    interpreter_.LoadFile(path_.string());
  }
  ~LoadedScript() { std::filesystem::remove(path_); }
  LoadedScript(const LoadedScript&) = delete;
  LoadedScript& operator=(const LoadedScript&) = delete;
  Interpreter& Get() { return interpreter_; }

 private:
  std::filesystem::path path_;
  std::ostringstream out_;
  std::istringstream in_;
  Interpreter interpreter_{out_, in_};
};

}  // namespace orlamek::bench
