// The compiler: reads one statement's text into a Fragment with the
// interpreter's own scanner, and puts back everything the reading changed.
#pragma once

#include <memory>

#include "compile/compiled_statement.h"

namespace orlamek {
class Interpreter;
}

namespace orlamek::compiled {

// Thrown where the text is read only to compile it and does not read as the
// statement it began as; the statement then runs from its text.
struct CompileAbandoned {};

class Compiler {
 public:
  explicit Compiler(Interpreter& interpreter) : In(interpreter) {}

  // The statement at the scan position, compiled; none for a kind that is
  // never compiled or text that does not read as its kind.
  std::unique_ptr<CompiledStatement> Statement();
  // A WHILE loop's condition alone, from the loop's head at the scan position.
  std::unique_ptr<CompiledStatement> WhileCondition();
  // While true, the text is being read to compile it, not to run it: an
  // error met there abandons the compilation instead of being reported.
  bool Reading() const { return Compiling; }

 private:
  std::unique_ptr<CompiledStatement> Compile(bool conditionOnly);

  Interpreter& In;
  bool Compiling = false;
};

}  // namespace orlamek::compiled
