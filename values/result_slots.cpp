// Reading the numeric result slots by result type.
#include "values/result_slots.h"

#include "values/type_codes.h"

namespace orlamek {

Real ResultSlots::ReadNumber(int type) const {
  switch (type) {
    case vtReal: return RealResult;
    case vtInteger: return Real::FromInt(IntResult);
    case vtWord: return Real::FromInt(WordResult);
    case vtByte: return Real::FromInt(ByteResult);
    default: return Real::FromInt(LongResult);
  }
}

}  // namespace orlamek
