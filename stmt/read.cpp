// READ and READLN. Not available yet: refused as illegal statements.
#include "core/interpreter.h"

namespace orlamek {

void Interpreter::ReadStatement(bool /*newLine*/) { IllegalStatement(); }

}  // namespace orlamek
