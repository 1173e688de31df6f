// A loaded interpreter for unit tests: the script text is written to a
// temporary file and loaded as the program would load it, with the output
// captured. Run-time ends surface as RunEnd exceptions.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/interpreter.h"

namespace orlamek::testing {

class ScriptFixture : public ::testing::Test {
 protected:
  void Load(const std::string& source) {
    path_ = std::filesystem::temp_directory_path() /
            ("orlamek_unit_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++) + ".olk");
    std::ofstream(path_, std::ios::binary) << source;
    interpreter_.Init();
    interpreter_.LoadFile(path_.string());
  }
  void TearDown() override {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
  }
  // Starts scanning at line 1, column 1.
  void StartScan() { interpreter_.JumpTo(1, 1); }

  std::ostringstream out_;
  std::istringstream in_;
  Interpreter interpreter_{out_, in_};

 private:
  std::filesystem::path path_;
  static inline int counter_ = 0;
};

}  // namespace orlamek::testing
