// FreshString: a string value on the heap, a block of exactly its length + 1
// bytes ending in a zero byte. String expressions produce them; whoever holds
// one owns it. A PCHAR variable keeps the raw block (Release/Adopt), so the
// value ends at its first zero byte wherever it came from.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "base/allocation_meter.h"

namespace orlamek {

class FreshString {
 public:
  FreshString() : FreshString(std::string_view{}) {}
  explicit FreshString(std::string_view text) {
    const std::size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    Allocate(text.size());
    if (!text.empty()) std::memcpy(Block, text.data(), text.size());
  }
  FreshString(const FreshString&) = delete;
  FreshString& operator=(const FreshString&) = delete;
  FreshString(FreshString&& other) noexcept
      : Block(std::exchange(other.Block, nullptr)), Size(std::exchange(other.Size, 0)) {}
  FreshString& operator=(FreshString&& other) noexcept {
    std::swap(Block, other.Block);
    std::swap(Size, other.Size);
    return *this;
  }
  ~FreshString() {
    if (Block != nullptr) CreditBytes(Size + 1);
    delete[] Block;
  }

  // Takes over a block made by Release.
  static FreshString Adopt(char* block) {
    FreshString adopted(nullptr);
    adopted.Block = block;
    adopted.Size = block != nullptr ? std::strlen(block) : 0;
    return adopted;
  }
  // Hands the block over; the caller frees it with Free.
  char* Release() {
    Size = 0;
    return std::exchange(Block, nullptr);
  }
  static void Free(char* block) {
    if (block != nullptr && CurrentMeter != nullptr) CreditBytes(std::strlen(block) + 1);
    delete[] block;
  }
  char* Get() const { return Block; }  // the block, still owned by this string

  std::string_view View() const { return {Block, Size}; }
  std::size_t Length() const { return Size; }

  // a followed by b, in a new block.
  friend FreshString operator+(const FreshString& a, const FreshString& b) {
    FreshString joined(nullptr);
    joined.Allocate(a.Size + b.Size);
    if (a.Size != 0) std::memcpy(joined.Block, a.Block, a.Size);
    if (b.Size != 0) std::memcpy(joined.Block + a.Size, b.Block, b.Size);
    return joined;
  }

 private:
  explicit FreshString(std::nullptr_t) {}
  void Allocate(std::size_t length) {
#ifdef ORLAMEK_STRING_LIMIT
    // A test build (fuzzing) bounds a string's length, so that a statement
    // budget bounds the work each string operation can do: a longer string
    // exhausts memory, as a real heap does sooner or later.
    if (length > ORLAMEK_STRING_LIMIT) throw std::bad_alloc();
#endif
    Block = ChargedAllocation(length + 1, [length] { return new char[length + 1]; });
    Block[length] = '\0';
    Size = length;
  }

  char* Block = nullptr;
  std::size_t Size = 0;
};

}  // namespace orlamek
