// FOR/ENDFOR loops and CONTINUE. Not available yet: refused as illegal statements.
#include "core/interpreter.h"

namespace orlamek {

void Interpreter::ForStatement() { IllegalStatement(); }

void Interpreter::EndforStatement() { IllegalStatement(); }

void Interpreter::ContinueStatement() { IllegalStatement(); }

}  // namespace orlamek
