// WHILE/WEND and REPEAT/UNTIL loops. Not available yet: refused as illegal statements.
#include "core/interpreter.h"

namespace orlamek {

void Interpreter::WhileStatement() { IllegalStatement(); }

void Interpreter::WendStatement() { IllegalStatement(); }

void Interpreter::RepeatStatement() { IllegalStatement(); }

void Interpreter::UntilStatement() { IllegalStatement(); }

}  // namespace orlamek
