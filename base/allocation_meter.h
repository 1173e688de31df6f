// The bytes one run's values hold at once, held against the bound its host
// set. Strings and variables charge their blocks as they are made and
// credit them as they are freed; code that makes a string has no
// interpreter at hand, so the meter of the run on this thread is found
// through CurrentMeter (none: nothing is counted). Past the bound an
// allocation fails as the heap's own would, with std::bad_alloc.
#pragma once

#include <algorithm>
#include <cstddef>
#include <new>

namespace orlamek {

struct AllocationMeter {
  std::size_t Bound = 0;  // Held never exceeds it
  std::size_t Held = 0;
  bool Exceeded = false;  // an allocation was refused

  void Charge(std::size_t bytes) {
    if (bytes > Bound - Held) {
      Exceeded = true;
      throw std::bad_alloc();
    }
    Held += bytes;
  }
  // Blocks made before the meter was set are credited too: Held stays >= 0.
  void Credit(std::size_t bytes) { Held -= std::min(bytes, Held); }
};

// The meter of the run on this thread; each run has a thread of its own.
// The model keeps an access one load from the thread's block, also in the
// shared library.
constinit inline thread_local AllocationMeter* CurrentMeter __attribute__((tls_model("initial-exec"))) =
    nullptr;

inline void ChargeBytes(std::size_t bytes) {
  if (AllocationMeter* const meter = CurrentMeter) meter->Charge(bytes);
}
inline void CreditBytes(std::size_t bytes) {
  if (AllocationMeter* const meter = CurrentMeter) meter->Credit(bytes);
}

// What `make` allocates, charged as `bytes` first; a failed allocation
// takes its charge back.
template <class Make>
auto ChargedAllocation(std::size_t bytes, Make make) {
  ChargeBytes(bytes);
  try {
    return make();
  } catch (const std::bad_alloc&) {
    CreditBytes(bytes);
    throw;
  }
}

}  // namespace orlamek
