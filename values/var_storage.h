// The storage of variable values: one heap block per variable, its form fixed
// by the type code (a Real for REAL, 2/2/1/4 bytes for INTEGER/WORD/BYTE/
// LONGINT, a length-prefixed 255-character string for STRING, a truth byte, a
// character code (a CHAR argument),
// a TextFile). A PCHAR has no block: its Value is its fresh string's block or
// none. Blocks start cleared, so an unassigned variable reads 0, '' or false.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "values/real48.h"
#include "values/type_codes.h"

namespace orlamek {

void* AllocateStorage(int type);
void ReleaseStorage(int type, void* value);
// A block of `type` set back to what AllocateStorage gives, in place: for
// the numeric types, BOOLEAN, CHAR and STRING, whose blocks are kept from
// one use to the next.
void ClearStorage(int type, void* value);

// Numeric types only: the stored value as a Real.
Real ReadNumber(int type, const void* value);

// Integer types only: the stored value.
inline std::int32_t ReadInteger(int type, const void* value) {
  switch (type) {
    case vtInteger: return *static_cast<const std::int16_t*>(value);
    case vtWord: return *static_cast<const std::uint16_t*>(value);
    case vtByte: return *static_cast<const std::uint8_t*>(value);
    default: return *static_cast<const std::int32_t*>(value);
  }
}

// Integer types only: keeps the low 16, 8 or all 32 bits of a 32-bit value.
inline void StoreIntegerBits(int type, void* value, std::uint32_t bits) {
  switch (type) {
    case vtInteger: *static_cast<std::int16_t*>(value) = static_cast<std::int16_t>(bits & 0xFFFF); break;
    case vtWord: *static_cast<std::uint16_t*>(value) = static_cast<std::uint16_t>(bits & 0xFFFF); break;
    case vtByte: *static_cast<std::uint8_t*>(value) = static_cast<std::uint8_t>(bits & 0xFF); break;
    default: *static_cast<std::int32_t*>(value) = static_cast<std::int32_t>(bits); break;
  }
}

// Numeric types only. Integer types take the value truncated toward zero to
// 32 bits (stop 207 outside) and keep their low 16 or 8 bits.
void StoreNumber(int type, void* value, Real number);

// Integer types only: adds in 32 bits and keeps the type's width, wrapping
// around without a check.
void AddWrapped(int type, void* value, std::int32_t amount);

// STRING or PCHAR: the characters held (a PCHAR without a string reads '').
std::string_view ReadString(int type, const void* value);

// STRING only: the first 255 characters become the value.
void StoreString(void* value, std::string_view text);

class OwnedStorage;
class FreshString;

// A string value into storage of the kind it initialises: a STRING keeps its
// first 255 characters, a TEXT is bound to it as a file name, a CHAR takes its
// first character (0 for ''), a PCHAR takes the string itself. `text` holds no
// zero byte, as every string value.
void StoreTextInto(OwnedStorage& storage, std::string_view text);
void StoreTextInto(OwnedStorage& storage, FreshString text);

// A truth value's storage: 1 or 0.
inline void StoreTruth(void* value, bool truth) { *static_cast<std::uint8_t*>(value) = truth ? 1 : 0; }

// Owns one value's storage until it is handed to a variable record (or to a
// built-in's argument area for the length of the call), so that whatever
// ends the run first, the storage has exactly one owner.
class OwnedStorage {
 public:
  explicit OwnedStorage(int type) : Type(type), Value(AllocateStorage(type)) {}
  OwnedStorage(int type, void* value) : Type(type), Value(value) {}
  ~OwnedStorage() { ReleaseStorage(Type, Value); }
  OwnedStorage(OwnedStorage&& other) noexcept
      : Type(other.Type), Value(std::exchange(other.Value, nullptr)) {}
  OwnedStorage(const OwnedStorage&) = delete;
  OwnedStorage& operator=(const OwnedStorage&) = delete;
  OwnedStorage& operator=(OwnedStorage&&) = delete;

  int Kind() const { return Type; }
  void* Get() const { return Value; }
  void Set(void* value) { Value = value; }  // a PCHAR takes its fresh string's block
  void* Release() { return std::exchange(Value, nullptr); }

 private:
  int Type;
  void* Value;
};

}  // namespace orlamek
