// Boolean expressions (conditions). Not available yet: a condition is
// refused as an illegal statement where it begins.
#include "core/interpreter.h"

namespace orlamek {

bool Interpreter::EvalCondition() { IllegalStatement(); }

}  // namespace orlamek
