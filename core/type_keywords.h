// The type keywords and their variable type codes, one list for every place
// that reads a type: declarations take all nine, routine headers all but TEXT.
#pragma once

#include "core/tokens.h"
#include "values/type_codes.h"

namespace orlamek {

// The type code a type keyword names; vtNone for any other token.
constexpr VarType TypeKeywordCode(int token) {
  switch (token) {
    case tkLONGINT: return vtLongint;
    case tkINTEGER: return vtInteger;
    case tkBYTE: return vtByte;
    case tkREAL: return vtReal;
    case tkWORD: return vtWord;
    case tkSTRING: return vtString;
    case tkPCHAR: return vtPChar;
    case tkBOOLEAN: return vtBoolean;
    case tkTEXT: return vtText;
    default: return vtNone;
  }
}

// Parameters and function results take every type but TEXT.
constexpr VarType HeaderTypeCode(int token) {
  const VarType type = TypeKeywordCode(token);
  return type == vtText ? vtNone : type;
}

}  // namespace orlamek
