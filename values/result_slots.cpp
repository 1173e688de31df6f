// The numeric result slots by result type.
#include "values/result_slots.h"

#include "values/type_codes.h"
#include "values/var_storage.h"

namespace orlamek {

void* ResultSlots::NumberSlot(int type) {
  switch (type) {
    case vtReal: return &RealResult;
    case vtInteger: return &IntResult;
    case vtWord: return &WordResult;
    case vtByte: return &ByteResult;
    default: return &LongResult;
  }
}

Real ResultSlots::ReadNumber(int type) { return orlamek::ReadNumber(type, NumberSlot(type)); }

}  // namespace orlamek
