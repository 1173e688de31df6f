// Variable type codes: the VarType of variables and parameters and the
// ResultType of routines. The codes are stored in records, so they are fixed.
#pragma once

#include <cstdint>

namespace orlamek {

enum VarType : std::int16_t {
  vtNone = 0,  // a procedure's result type
  vtString = 2,
  vtPChar = 3,
  vtReal = 5,
  vtInteger = 8,
  vtWord = 9,
  vtByte = 10,
  vtLongint = 11,
  vtChar = 12,
  vtBoolean = 13,
  vtText = 14,
};

constexpr bool IsNumericType(int type) { return type == vtReal || (type >= vtInteger && type <= vtLongint); }
constexpr bool IsStringType(int type) { return type == vtString || type == vtPChar; }
constexpr bool IsBooleanType(int type) { return type == vtBoolean; }
// The results a string operand takes: a CHAR result is a one-character string.
constexpr bool IsStringResultType(int type) { return IsStringType(type) || type == vtChar; }

}  // namespace orlamek
