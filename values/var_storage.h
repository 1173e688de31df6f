// The storage of variable values: one heap block per variable, its form fixed
// by the type code (a Real for REAL, 2/2/1/4 bytes for INTEGER/WORD/BYTE/
// LONGINT, a length-prefixed 255-character string for STRING, a truth byte,
// a TextFile). A PCHAR has no block: its Value is its fresh string's block or
// none. Blocks start cleared, so an unassigned variable reads 0, '' or false.
#pragma once

#include <string_view>

#include "values/real48.h"

namespace orlamek {

void* AllocateStorage(int type);
void ReleaseStorage(int type, void* value);

// Numeric types only: the stored value as a Real.
Real ReadNumber(int type, const void* value);

// Numeric types only. Integer types take the value truncated toward zero to
// 32 bits (stop 207 outside) and keep their low 16 or 8 bits.
void StoreNumber(int type, void* value, Real number);

// STRING or PCHAR: the characters held (a PCHAR without a string reads '').
std::string_view ReadString(int type, const void* value);

// STRING only: the first 255 characters become the value.
void StoreString(void* value, std::string_view text);

}  // namespace orlamek
