// The fuzz targets' heap, behind the replaced global operator new and
// delete: blocks still come from malloc, so the sanitizers keep their checks,
// but live bytes are counted and an allocation past the bound fails.
#include "tests/fuzz/bounded_heap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/support/replaced_new.h"

namespace orlamek_fuzz {
namespace {

// Bytes live now, and bytes that were live when the current input started;
// the fuzzer's own heap (its corpus, above all) is in the latter.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> baseBytes{0};
// Bytes allocated since the current input started, while it runs.
std::atomic<std::size_t> allocatedBytes{0};
std::atomic<bool> running{false};

std::size_t Used() {
  const std::size_t base = baseBytes.load(std::memory_order_relaxed);
  const std::size_t live = liveBytes.load(std::memory_order_relaxed);
  return live > base ? live - base : 0;
}

}  // namespace

HeapBound::HeapBound() {
  baseBytes.store(liveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
  allocatedBytes.store(0, std::memory_order_relaxed);
  running.store(true, std::memory_order_relaxed);
}

HeapBound::~HeapBound() { running.store(false, std::memory_order_relaxed); }

}  // namespace orlamek_fuzz

// Counting the usable size at both ends keeps the count exact whatever
// rounding the allocator does.
void* orlamek_heap::Allocate(std::size_t size, std::size_t alignment) noexcept {
  using namespace orlamek_fuzz;
  const std::size_t used = Used();
  if (size > kHeapBoundBytes - (used < kHeapBoundBytes ? used : kHeapBoundBytes)) return nullptr;
  if (running.load(std::memory_order_relaxed) &&
      allocatedBytes.fetch_add(size, std::memory_order_relaxed) + size > kAllocationBoundBytes)
    return nullptr;
  void* block = orlamek_heap::FromSystem(size, alignment);
  if (block != nullptr) liveBytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
  return block;
}

void orlamek_heap::Release(void* block) noexcept {
  if (block == nullptr) return;
  orlamek_fuzz::liveBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}
