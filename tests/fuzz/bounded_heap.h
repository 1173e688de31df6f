// The fuzz target's bound on live heap: global operator new and delete are
// replaced (bounded_heap.cpp) so that an input whose live heap grows past the
// bound gets std::bad_alloc, which a run ends as run-time stop 203, the way
// real memory exhaustion ends it.
#pragma once

#include <cstddef>

namespace orlamek_fuzz {

// Live heap one input may add to what was live when it started.
inline constexpr std::size_t kHeapBoundBytes = std::size_t{64} << 20;

// Starts the bound for a new input: from now on the heap live at this moment
// does not count against it.
void StartHeapBound();

}  // namespace orlamek_fuzz
