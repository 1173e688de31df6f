// Replaces every form of the global operator new and delete for the fuzz
// target: blocks still come from malloc, so the sanitizers keep their checks,
// but live bytes are counted and an allocation past the bound throws
// std::bad_alloc (or answers null for the nothrow forms).
#include "tests/fuzz/bounded_heap.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace orlamek_fuzz {
namespace {

// Bytes live now, and bytes that were live when the current input started;
// the fuzzer's own heap (its corpus, above all) is in the latter.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> baseBytes{0};

// Counting the usable size at both ends keeps the count exact whatever
// rounding the allocator does.
void* Allocate(std::size_t size, std::size_t alignment) noexcept {
  if (size == 0) size = 1;
  const std::size_t base = baseBytes.load(std::memory_order_relaxed);
  const std::size_t live = liveBytes.load(std::memory_order_relaxed);
  const std::size_t used = live > base ? live - base : 0;
  if (size > kHeapBoundBytes - (used < kHeapBoundBytes ? used : kHeapBoundBytes)) return nullptr;
  void* block = nullptr;
  if (alignment <= alignof(std::max_align_t)) {
    block = std::malloc(size);
  } else if (posix_memalign(&block, alignment, size) != 0) {
    block = nullptr;
  }
  if (block != nullptr) liveBytes.fetch_add(malloc_usable_size(block), std::memory_order_relaxed);
  return block;
}

void Release(void* block) noexcept {
  if (block == nullptr) return;
  liveBytes.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
  std::free(block);
}

void* AllocateOrThrow(std::size_t size, std::size_t alignment) {
  void* block = Allocate(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

std::size_t AlignmentOf(std::align_val_t alignment) { return static_cast<std::size_t>(alignment); }

}  // namespace

void StartHeapBound() {
  baseBytes.store(liveBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

}  // namespace orlamek_fuzz

using orlamek_fuzz::AlignmentOf;
using orlamek_fuzz::Allocate;
using orlamek_fuzz::AllocateOrThrow;
using orlamek_fuzz::Release;

void* operator new(std::size_t size) { return AllocateOrThrow(size, alignof(std::max_align_t)); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, alignof(std::max_align_t));
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size, alignof(std::max_align_t));
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, AlignmentOf(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return AllocateOrThrow(size, AlignmentOf(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, AlignmentOf(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return Allocate(size, AlignmentOf(alignment));
}

void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { Release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { Release(block); }
