// The compiler: reads one statement's text into a Fragment with the
// interpreter's own scanner, and puts back everything the reading changed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "compile/compiled_statement.h"

namespace orlamek {
class Interpreter;
}

namespace orlamek::compiled {

// Thrown where the text is read only to compile (or check) it and does not
// read as the statement it began as; a compiled statement then runs from its
// text. Where the text would report an error there, Message holds the
// report's message and Line and Column its position; it is empty for a form
// that is not compiled.
struct CompileAbandoned {
  std::string Message;
  std::uint32_t Line = 0;
  std::uint16_t Column = 0;
};

// The names a checked statement finds declared whatever ran before it, with
// their types.
struct DeclaredForCertain {
  std::map<std::string, int> Globals;
  std::map<std::string, int> Locals;
};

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

  // Reads the statement at the scan position into `fragment` to check it,
  // every kind included, and leaves the scan just after it. Where the text
  // would report, throws CompileAbandoned with the report; where what the
  // statement reads cannot be known (a routine whose header does not read),
  // throws it without a message. Errors the scanner reports reach the
  // interpreter's runner, which is the checker's.
  static void Check(Interpreter& interpreter, Fragment& fragment, const DeclaredForCertain& declared = {});

 private:
  std::unique_ptr<CompiledStatement> Compile(bool conditionOnly);

  Interpreter& In;
  bool Compiling = false;
};

}  // namespace orlamek::compiled
