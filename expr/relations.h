// The relational operators of conditions, shared by every reader of them.
#pragma once

#include "core/tokens.h"

namespace orlamek {

inline bool IsRelational(int token) {
  switch (token) {
    case tkEqual:
    case tkGreater:
    case tkLess:
    case tkNotEqual:
    case tkGreaterEqual:
    case tkLessEqual: return true;
    default: return false;
  }
}

// Whether `order` (negative, zero or positive as the left operand is less
// than, equal to or greater than the right) satisfies the operator.
inline bool Holds(int relation, int order) {
  switch (relation) {
    case tkEqual: return order == 0;
    case tkGreater: return order > 0;
    case tkLess: return order < 0;
    case tkNotEqual: return order != 0;
    case tkGreaterEqual: return order >= 0;
    default: return order <= 0;  // tkLessEqual
  }
}

}  // namespace orlamek
