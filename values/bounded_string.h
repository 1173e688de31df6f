// BoundedString<N>: a length byte and room for N characters, the string form
// of every record field. Assignment keeps the first N characters of a longer
// text and every byte past the length is zero, so equal strings are equal in
// all N + 1 bytes. Order is byte-wise unsigned; on an equal prefix the shorter
// string comes first.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace orlamek {

template <std::size_t N>
struct BoundedString {
  static_assert(N >= 1 && N <= 255, "the length must fit its one byte");
  static constexpr std::size_t kCapacity = N;

  std::uint8_t Length = 0;
  std::array<char, N> Chars{};

  BoundedString() = default;
  explicit BoundedString(std::string_view text) { *this = text; }

  BoundedString& operator=(std::string_view text) {
    const std::size_t kept = std::min(text.size(), N);
    if (kept != 0) std::memmove(Chars.data(), text.data(), kept);  // an empty view may hold no pointer
    // Past the old length every byte is zero already: only the old text's
    // tail needs clearing.
    if (Length > kept) std::memset(Chars.data() + kept, 0, Length - kept);
    Length = static_cast<std::uint8_t>(kept);
    return *this;
  }

  std::string_view View() const { return {Chars.data(), Length}; }

  // -1, 0 or 1 as a comes before, equals or comes after b.
  static int Compare(const BoundedString& a, const BoundedString& b) {
    const int order = std::memcmp(a.Chars.data(), b.Chars.data(), std::min(a.Length, b.Length));
    if (order != 0) return order < 0 ? -1 : 1;
    if (a.Length != b.Length) return a.Length < b.Length ? -1 : 1;
    return 0;
  }

  // Every byte past the length is zero, so equal strings are equal in all
  // their bytes: one fixed-size comparison.
  friend bool operator==(const BoundedString& a, const BoundedString& b) {
    return a.Length == b.Length && std::memcmp(a.Chars.data(), b.Chars.data(), N) == 0;
  }
  friend bool operator==(const BoundedString& a, std::string_view b) { return a.View() == b; }
};

}  // namespace orlamek
