// Gives the numeric operations of a fragment their programs on Reals held
// as doubles (see RealOp in fragment.h): each outermost operation made of
// literals, variables, calls and + - * / % ^ gets one, which covers every
// operation inside it (a call's arguments have programs of their own); one that would need too deep a stack
// keeps none and is worked out node by node.
#pragma once

#include "compile/fragment.h"

namespace orlamek::compiled {

void AddRealPrograms(Fragment& f);

}  // namespace orlamek::compiled
