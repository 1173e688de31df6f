// IF, ELSE and ENDIF. Not available yet: refused as an illegal statement.
#include "core/interpreter.h"

namespace orlamek {

void Interpreter::IfStatement() { IllegalStatement(); }

}  // namespace orlamek
