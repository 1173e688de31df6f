// Routine calls, function results and RETURN. Not available yet: a call
// statement is refused as an illegal statement.
#include "core/interpreter.h"

namespace orlamek {

bool Interpreter::CallRoutine() { IllegalStatement(); }

void Interpreter::StoreResult() { IllegalStatement(); }

void Interpreter::ReturnStatement() { IllegalStatement(); }

}  // namespace orlamek
