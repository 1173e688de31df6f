// The built-in functions: registered into PRC and PRM when the interpreter
// is initialised, each a handler that reads its arguments through the
// argument area, writes the result slot of its type and sets BuiltinOk.
#include "core/interpreter.h"

namespace orlamek {

void Interpreter::RegisterBuiltins() {}

}  // namespace orlamek
