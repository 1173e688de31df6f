// A compiled form as text, for tests and debuggers: the statement's kind and
// positions, its references and calls, its nodes and integer programs, one
// item a line, each operation by its name.
#pragma once

#include <string>

#include "compile/fragment.h"

namespace orlamek::compiled {

const char* OpName(Op op);
const char* IntOpName(IntOp op);
std::string Dump(const Fragment& f);

}  // namespace orlamek::compiled
