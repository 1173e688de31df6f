// Allocation, release, reading and storing of variable values by type code.
#include "values/var_storage.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "base/allocation_meter.h"
#include "values/bounded_string.h"
#include "values/fresh_string.h"
#include "values/text_file.h"
#include "values/type_codes.h"

namespace orlamek {

using StringValue = BoundedString<255>;

namespace {

// The bytes a variable's block of `type` holds (a PCHAR's string counts as
// the string it is).
std::size_t StorageBytes(int type) {
  // The same sizes are charged on allocation and credited on release, so a type added to
  // NewStorage needs its size here too, or the two no longer describe the same block.
  switch (type) {
    case vtReal: return sizeof(Real);
    case vtInteger: return sizeof(std::int16_t);
    case vtWord: return sizeof(std::uint16_t);
    case vtLongint: return sizeof(std::int32_t);
    case vtByte:
    case vtBoolean:
    case vtChar: return sizeof(std::uint8_t);
    case vtString: return sizeof(StringValue);
    case vtText: return sizeof(TextFile);
    default: return 0;
  }
}

// The type created here must match the cast in ReleaseStorage, because deleting a block through a
// different type is undefined. The braces zero the plain integers, which a bare new would leave
// unset.
void* NewStorage(int type) {
  switch (type) {
    case vtReal: return new Real{};
    case vtInteger: return new std::int16_t{};
    case vtWord: return new std::uint16_t{};
    case vtByte: return new std::uint8_t{};
    case vtLongint: return new std::int32_t{};
    case vtBoolean:
    case vtChar: return new std::uint8_t{};
    case vtString: return new StringValue{};
    case vtText: return new TextFile{};
    default: return nullptr;  // PCHAR: no block until it holds a string
  }
}

}  // namespace

void* AllocateStorage(int type) {
  return ChargedAllocation(StorageBytes(type), [type] { return NewStorage(type); });
}

void ReleaseStorage(int type, void* value) {
  // Null arrives here when an OwnedStorage was moved from or released: its destructor still runs,
  // but the block belongs to another owner, so its bytes must stay charged. A PCHAR credits 0
  // bytes at this point.
  if (value != nullptr) CreditBytes(StorageBytes(type));
  switch (type) {
    case vtReal: delete static_cast<Real*>(value); break;
    case vtInteger: delete static_cast<std::int16_t*>(value); break;
    case vtWord: delete static_cast<std::uint16_t*>(value); break;
    case vtByte:
    case vtBoolean:
    case vtChar: delete static_cast<std::uint8_t*>(value); break;
    case vtLongint: delete static_cast<std::int32_t*>(value); break;
    case vtString: delete static_cast<StringValue*>(value); break;
    case vtText: delete static_cast<TextFile*>(value); break;
    // A PCHAR's block comes from a FreshString and not from NewStorage, so it goes back through
    // that class instead of delete.
    case vtPChar: FreshString::Free(static_cast<char*>(value)); break;
    default: break;
  }
}

void ClearStorage(int type, void* value) {
  switch (type) {
    case vtReal: *static_cast<Real*>(value) = Real{}; break;
    case vtInteger: *static_cast<std::int16_t*>(value) = 0; break;
    case vtWord: *static_cast<std::uint16_t*>(value) = 0; break;
    case vtByte:
    case vtBoolean:
    case vtChar: *static_cast<std::uint8_t*>(value) = 0; break;
    case vtLongint: *static_cast<std::int32_t*>(value) = 0; break;
    case vtString: *static_cast<StringValue*>(value) = StringValue{}; break;
    default: break;
  }
}

Real ReadNumber(int type, const void* value) {
  if (type == vtReal) return *static_cast<const Real*>(value);
  return Real::FromInt(ReadInteger(type, value));
}

void StoreNumber(int type, void* value, Real number) {
  if (type == vtReal) {
    *static_cast<Real*>(value) = number;
    return;
  }
  // The cast to unsigned keeps the bit pattern of negative numbers. For example, 70000.9 stored in
  // an INTEGER truncates to 70000 and keeps 70000 - 65536 = 4464, while -1 in a BYTE becomes 255.
  StoreIntegerBits(type, value, static_cast<std::uint32_t>(number.Trunc()));
}

void AddWrapped(int type, void* value, std::int32_t amount) {
  const auto current = static_cast<std::uint32_t>(ReadNumber(type, value).Trunc());  // exact for every width
  // The sum is unsigned because signed overflow would be undefined. A BYTE of 250 plus 10 gives
  // 260 and stores 4; an INTEGER of 32767 plus 1 stores -32768.
  StoreIntegerBits(type, value, current + static_cast<std::uint32_t>(amount));
}

std::string_view ReadString(int type, const void* value) {
  if (type == vtString) return static_cast<const StringValue*>(value)->View();
  // A string_view cannot be built from a null pointer, hence the test. Otherwise the length is
  // found by scanning to the zero byte, and the view is valid only while the PCHAR keeps that
  // block.
  return value != nullptr ? std::string_view(static_cast<const char*>(value)) : std::string_view{};
}

void StoreString(void* value, std::string_view text) { *static_cast<StringValue*>(value) = text; }

void StoreTextInto(OwnedStorage& storage, std::string_view text) {
  switch (storage.Kind()) {
    case vtString: StoreString(storage.Get(), text); break;
    case vtText: static_cast<TextFile*>(storage.Get())->Bind(text); break;
    // An empty view has no first character to read, so it is tested before indexing.
    case vtChar:
      *static_cast<std::uint8_t*>(storage.Get()) = static_cast<std::uint8_t>(text.empty() ? 0 : text[0]);
      break;
    // The temporary selects the FreshString overload, which takes the block over for a PCHAR and
    // so does not call back here.
    case vtPChar: StoreTextInto(storage, FreshString(text)); break;
    default: break;
  }
}

// Set overwrites the pointer without freeing the old one, so PCHAR storage must not yet hold a
// string. Release gives up the block, leaving the storage as its one owner; other kinds go through
// the view overload.
void StoreTextInto(OwnedStorage& storage, FreshString text) {
  if (storage.Kind() == vtPChar)
    storage.Set(text.Release());
  else
    StoreTextInto(storage, text.View());
}

}  // namespace orlamek
