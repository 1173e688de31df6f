// The fuzz targets' bounds on the heap: global operator new and delete are
// replaced (bounded_heap.cpp) so that an input whose live heap grows past one
// bound, or whose allocations in all pass another, gets std::bad_alloc, which
// a run ends as run-time stop 203, the way real memory exhaustion ends it.
#pragma once

#include <cstddef>

namespace orlamek_fuzz {

// Live heap one input may add to what was live when it started.
inline constexpr std::size_t kHeapBoundBytes = std::size_t{64} << 20;

// Bytes one input may allocate in all. Every string value a run makes is a
// new block, so this bounds the copying a run does, which its statement
// budget alone does not: a loop of 20,000 copies of an 8 MB PCHAR would move
// 160 GB within the budget. Past it, allocations fail as past the live bound.
inline constexpr std::size_t kAllocationBoundBytes = std::size_t{256} << 20;

// The bounds for as long as one input runs. Its start leaves the heap live at
// that moment out of the count and gives the input its whole allocation
// bound; its end lifts the allocation bound, so that the fuzzer's own work
// between inputs never meets it.
class HeapBound {
 public:
  HeapBound();
  ~HeapBound();
  HeapBound(const HeapBound&) = delete;
  HeapBound& operator=(const HeapBound&) = delete;
};

}  // namespace orlamek_fuzz
