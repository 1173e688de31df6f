// Reading a numeric result slot as a Real.
#include "values/result_slots.h"

#include "values/var_storage.h"

namespace orlamek {

Real ResultSlots::ReadNumber(int type) { return orlamek::ReadNumber(type, NumberSlot(type)); }

}  // namespace orlamek
