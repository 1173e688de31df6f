// A loaded interpreter with compiled execution installed, for the tests of
// compiled statements: RunMain runs MAIN and answers the exit code.
#pragma once

#include <memory>

#include "base/run_end.h"
#include "compile/compiled_code.h"
#include "tests/unit/script_fixture.h"

namespace orlamek::testing {

class CompiledFixture : public ScriptFixture {
 protected:
  CompiledFixture() {
    auto code = std::make_unique<CompiledCode>(interpreter_);
    code_ = code.get();
    interpreter_.InstallRunner(std::move(code));
  }
  int RunMain() {
    try {
      interpreter_.RunRoutine("MAIN");
    } catch (const RunEnd& end) {
      return end.ExitCode;
    }
    return 0;
  }
  const CompiledCode& Code() const { return *code_; }

 private:
  const CompiledCode* code_ = nullptr;
};

}  // namespace orlamek::testing
