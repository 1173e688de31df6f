// Gives every IntOnly operation of a fragment its integer program (see
// IntOp in fragment.h); an operation whose program would need too deep a
// stack keeps none and is worked out node by node.
#pragma once

#include "compile/fragment.h"

namespace orlamek::compiled {

void AddIntPrograms(Fragment& f);

}  // namespace orlamek::compiled
