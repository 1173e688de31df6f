// Real: the one numeric working type, six bytes that are exactly its storage. Byte 0 is the exponent
// biased by 129 (0: the value is 0, whatever the other bytes hold); bytes 1..5 hold 39 fraction bits
// below an implied 1, lowest byte first, and the sign in the top bit. Every operation rounds its exact
// result once to 40 bits, ties to even; below the smallest normal it is a plain zero, beyond: stop 205.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orlamek {

class Real {
 public:
  using Bytes = std::array<std::uint8_t, 6>;

  constexpr Real() = default;  // zero

  static Real FromBytes(const Bytes& bytes);  // an exponent byte 0 gives the plain zero
  Bytes ToBytes() const {
    Bytes bytes;
    std::memcpy(bytes.data(), &storage_, sizeof storage_);
    return bytes;
  }

  static Real FromInt(std::int64_t value);  // exact up to 40 bits, rounded beyond
  static Real FromDouble(double value);     // rounded once; stop 205 beyond range, 207 for NaN
  double ToDouble() const;                  // exact: every Real is a normal double

  // Reals held as doubles, so that an expression is worked out without packing each intermediate
  // value: these take doubles that are Reals (ToDouble, or a result of these) and give exactly the
  // operators' results and stops. The processor's operation rounds the exact result once to 53 bits,
  // and rounding that to 40 gives what rounding the exact result gives, unless it lies exactly halfway
  // between two neighbours in 40 bits (the exact result may lie just off that point): only then do the
  // exact integer operations decide.
  static double Sum(double x, double y);
  static double Difference(double x, double y);
  static double Product(double x, double y);
  static double Quotient(double x, double y);  // stop 200 for y == 0
  static Real OfDouble(double value);          // a Real's own double, packed without rounding
  // A double result rounded as above when that alone decides and it is within the range; false, with
  // nothing done, where the operation above is to decide (and may stop).
  [[gnu::always_inline]] static bool RoundsAlone(double value, double& rounded);
  // The four operations' results where the double operation decides them: rounded alone, or lying
  // exactly halfway, rounded as the exact result rounds, which the error the double operation made (an
  // exact quantity) tells. False, with nothing done, beyond the range, where the operation stops.
  static bool SumRounds(double x, double y, double& rounded);
  static bool DifferenceRounds(double x, double y, double& rounded);
  static bool ProductRounds(double x, double y, double& rounded);
  static bool QuotientRounds(double x, double y, double& rounded);  // false for y == 0

  // The exact integer division and root that the double ones fall back on, and the tests' reference.
  static Real ExactQuotient(Real a, Real b);
  static Real ExactSqrt(Real x);

  // Truncation toward zero to a signed 32-bit integer; stop 207 outside.
  std::int32_t Trunc() const;

  // Integers below 2^40 in magnitude are exactly the values FromInt keeps without rounding; an
  // operation on two of them whose exact result is one too gives that result, as every operation
  // rounds once. Answers whether this value is one, and which.
  static constexpr std::int64_t kExactIntegerLimit = std::int64_t{1} << 40;
  bool ToExactInteger(std::int64_t& value) const;

  bool IsZero() const { return (storage_.low & 0xFF) == 0; }
  bool IsNegative() const { return !IsZero() && (storage_.high & 0x8000) != 0; }
  Real operator-() const;  // zero stays a plain zero

  friend Real operator+(Real a, Real b) { return Add(a.ToWord(), b.ToWord()); }
  friend Real operator-(Real a, Real b) { return Add(a.ToWord(), b.ToWord() ^ kSignBit); }
  friend Real operator*(Real a, Real b);
  friend Real operator/(Real a, Real b);  // stop 200 for a zero divisor

  friend bool operator==(Real a, Real b) { return OrderKey(a.ToWord()) == OrderKey(b.ToWord()); }
  friend bool operator<(Real a, Real b) { return OrderKey(a.ToWord()) < OrderKey(b.ToWord()); }
  friend bool operator>(Real a, Real b) { return b < a; }
  friend bool operator<=(Real a, Real b) { return !(b < a); }
  friend bool operator>=(Real a, Real b) { return !(a < b); }

  // Decimal text: [sign] digits [ "." [digits] ] [ ("E"|"e") [sign] digits ], converted exactly and
  // rounded once; a value too small for the format is 0. Never stops the run. On a syntax error ErrorPos
  // is the 0-based index of the first character that does not fit; for a value beyond the range it is 0,
  // the first character of the number. Value is 0 whenever Ok is false; ErrorPos is 0 when Ok is true.
  struct ParseResult;  // { bool Ok; Real Value; std::size_t ErrorPos; }, defined below the class
  static ParseResult Parse(std::string_view text);

  // The 17-character form: sign blank or "-", d.dddddddddd, "E", sign, two digits. The eleven digits
  // are the exact value's, rounded at the twelfth (5 or more rounds the magnitude up). No terminator.
  static constexpr std::size_t kFormattedWidth = 17;
  void Format(char (&out)[kFormattedWidth]) const;
  std::string ToString() const;

  // Mathematics in the format. Sqrt is exactly rounded; the others are computed in double precision
  // and rounded once, which keeps the format's 40 bits.
  static Real Exp(Real x);  // stop 205 beyond range, 0 below it
  static Real Ln(Real x);   // stop 207 for x <= 0
  static Real Sin(Real x);
  static Real Cos(Real x);
  static Real ArcTan(Real x);
  static Real Sqrt(Real x);  // stop 207 for x < 0

 private:
  // The arithmetic reads the six bytes as one integer, byte 0 lowest (a "word"): the biased exponent
  // in bits 0-7, the fraction in bits 8-46, the sign in bit 47. An unpacked value is a significand
  // (an unsigned integer) times 2 to the power of a scale.
  using Word = std::uint64_t;
  __extension__ using Uint128 = unsigned __int128;

  static constexpr int kBias = 129;
  static constexpr int kFractionBits = 39;
  static constexpr int kAddGuardBits = 23;  // below the significand in additions; 40 + 23 < 64
  static constexpr Word kFractionMask = (Word{1} << kFractionBits) - 1;
  static constexpr Word kHiddenBit = Word{1} << kFractionBits;
  static constexpr Word kSignBit = Word{1} << 47;
  static constexpr Word kOverflow = Word{1} << 48;  // what RoundToWord gives beyond the range

  Word ToWord() const;
  static Real FromWord(Word word);
  static int ExponentOf(Word word) { return static_cast<int>(word & 0xFF); }
  static std::uint64_t SignificandOf(Word word) { return ((word >> 8) & kFractionMask) | kHiddenBit; }
  // Keys that order magnitudes: the exponent above the fraction. The first is cheaper, the second
  // stays below 2^47 so that it can be negated.
  static Word MagnitudeOf(Word word) { return std::rotr(word << 17, 25); }
  static Word SignedMagnitudeOf(Word word) {
    return ((word & 0xFF) << kFractionBits) | ((word >> 8) & kFractionMask);
  }
  static std::int64_t OrderKey(Word word);

  // The one rounding of every operation: sign (kSignBit or 0) × significand × 2^scale, significand
  // nonzero, rounded to 40 bits to nearest, ties to even. Gives the word, 0 below the smallest normal,
  // kOverflow beyond the range. A caller that has dropped nonzero bits below its significand sets
  // bit 0 (a sticky bit) and keeps the leading 1 at bit 61 or higher: the odd significand and the exact
  // value then lie between the same two even numbers, every rounding boundary is even, so both round
  // alike. Each caller's scaling guarantees the position.
  static Word RoundToWord(Word sign, int scale, std::uint64_t significand);
  static Real Checked(Word rounded);
  static Real Add(Word a, Word b);
  // A double result rounded to 40 bits as a double (0 below the smallest normal, stop 205 beyond the
  // range); false, with nothing done, when it lies exactly halfway.
  static bool RoundDouble(double value, double& rounded);
  // A double result lying exactly halfway in 40 bits rounded as the exact result rounds: `error` has
  // the sign of the exact result minus `value`, and is zero where they are equal (to even then). False,
  // with nothing done, for a result not halfway or beyond the range.
  static bool RoundsHalfway(double value, double error, double& rounded);
  // The double result rounded, or where it lies halfway, what `exact` gives.
  template <class Exact>
  static double Rounded(double value, Exact exact) {
    double rounded;
    if (RoundDouble(value, rounded)) [[likely]] {
      return rounded;
    }
    return exact().ToDouble();
  }
  static constexpr int kDoubleBiasShift = 1023 - kBias;  // a double's biased exponent minus a Real's

  [[noreturn]] static void StopDivisionByZero();
  [[noreturn]] static void StopOutOfRange();
  [[noreturn]] static void StopInvalidOperation();

  // Bytes 0-3 and 4-5 as two little-endian integers, packed so that they are the whole object: a Real
  // then moves in one 32-bit and one 16-bit load or store, which the compiler keeps in registers.
#pragma pack(push, 1)
  struct Storage {
    std::uint32_t low;
    std::uint16_t high;
  };
#pragma pack(pop)
  Storage storage_{};
};

struct Real::ParseResult {
  bool Ok;
  Real Value;
  std::size_t ErrorPos;
};

static_assert(sizeof(Real) == 6);
static_assert(std::endian::native == std::endian::little, "Real's storage is read as little-endian integers");
static_assert(std::is_trivially_copyable_v<Real>);

// The hot operations are defined here so that expression evaluation inlines them.

inline Real::Word Real::ToWord() const { return Word{storage_.low} | Word{storage_.high} << 32; }

inline Real Real::FromWord(Word word) {
  Real result;
  result.storage_.low = static_cast<std::uint32_t>(word);
  result.storage_.high = static_cast<std::uint16_t>(word >> 32);
  return result;
}

inline Real Real::FromBytes(const Bytes& bytes) {
  Real result;
  if (bytes[0] != 0) std::memcpy(&result.storage_, bytes.data(), sizeof result.storage_);
  return result;
}

// Orders words as their values: zero (any pattern with exponent byte 0) is 0, magnitudes grow with
// exponent then fraction, negatives are mirrored.
inline std::int64_t Real::OrderKey(Word word) {
  const auto magnitude = static_cast<std::int64_t>(ExponentOf(word) == 0 ? 0 : SignedMagnitudeOf(word));
  return (word & kSignBit) != 0 ? -magnitude : magnitude;
}

// Normalising first puts the leading 1 at bit 63, so the 24 dropped bits are always the same ones and
// the rounding needs no branch: adding 0x7FFFFF, plus 1 when the kept part is odd, carries into bit 24
// exactly when the dropped part is above half, or at half with an odd kept part.
inline Real::Word Real::RoundToWord(Word sign, int scale, std::uint64_t significand) {
  const int shift = std::countl_zero(significand);
  const std::uint64_t normal = significand << shift;
  std::uint64_t kept = normal >> 24;
  kept += ((normal & 0xFFFFFF) + 0x7FFFFF + (kept & 1)) >> 24;
  const int carry = static_cast<int>(kept >> (kFractionBits + 1));  // all ones rounded up to 2^40
  kept >>= carry;
  const int exponent = scale + 63 - shift + kBias + carry;
  if (exponent <= 0) return 0;
  if (exponent > 0xFF) return kOverflow;
  return static_cast<Word>(exponent) | ((kept & kFractionMask) << 8) | sign;
}

inline Real Real::Checked(Word rounded) {
  if (rounded >= kOverflow) [[unlikely]] {
    StopOutOfRange();
  }
  return FromWord(rounded);
}

// Aligns the smaller magnitude to the larger one, both with kAddGuardBits zero bits below; what falls
// off the smaller one is ORed into its bit 0 as a sticky bit. An inexact sum or difference is then odd
// and within 1 of the exact one, while the rounding boundaries are multiples of 2^21 whenever bits were
// lost (the distance is then over 23), so both round alike. Unlike signs add the two's complement.
inline Real Real::Add(Word a, Word b) {
  if (ExponentOf(a) == 0) return ExponentOf(b) == 0 ? Real{} : FromWord(b);
  if (ExponentOf(b) == 0) return FromWord(a);
  const Word swap =
      (a ^ b) & (0 - static_cast<Word>(MagnitudeOf(a) < MagnitudeOf(b)));  // a mask, not a branch
  const Word large = a ^ swap;
  const Word small = b ^ swap;
  const int distance = std::min(ExponentOf(large) - ExponentOf(small), 63);
  const std::uint64_t larger = SignificandOf(large) << kAddGuardBits;
  const std::uint64_t widened = SignificandOf(small) << kAddGuardBits;
  std::uint64_t smaller = widened >> distance;
  smaller |= (smaller << distance) != widened ? 1 : 0;
  const std::uint64_t negate = 0 - (((large ^ small) & kSignBit) >> 47);  // all ones for unlike signs
  const std::uint64_t sum = larger + ((smaller ^ negate) - negate);
  if (sum == 0) return Real{};
  const int scale = ExponentOf(large) - kBias - kFractionBits - kAddGuardBits;
  return Checked(RoundToWord(large & kSignBit, scale, sum));
}

// The 80-bit product keeps its top 64 bits; the 16 below it only matter as a sticky bit.
inline Real operator*(Real a, Real b) {
  const Real::Word wa = a.ToWord();
  const Real::Word wb = b.ToWord();
  if (Real::ExponentOf(wa) == 0 || Real::ExponentOf(wb) == 0) return Real{};
  const Real::Uint128 product = Real::Uint128{Real::SignificandOf(wa)} * Real::SignificandOf(wb);
  const auto top = static_cast<std::uint64_t>(product >> 16);
  const std::uint64_t sticky = (static_cast<std::uint64_t>(product) & 0xFFFF) != 0 ? 1 : 0;
  const int scale =
      Real::ExponentOf(wa) + Real::ExponentOf(wb) - 2 * (Real::kBias + Real::kFractionBits) + 16;
  return Real::Checked(Real::RoundToWord((wa ^ wb) & Real::kSignBit, scale, top | sticky));
}

// The division through doubles, which costs a fraction of the 128-bit one.
inline Real operator/(Real a, Real b) { return Real::OfDouble(Real::Quotient(a.ToDouble(), b.ToDouble())); }

// The dividend is widened by 62 bits, so the quotient has 62 or 63 bits and the remainder is sticky.
inline Real Real::ExactQuotient(Real a, Real b) {
  const Real::Word wa = a.ToWord();
  const Real::Word wb = b.ToWord();
  if (Real::ExponentOf(wb) == 0) [[unlikely]] {
    Real::StopDivisionByZero();
  }
  if (Real::ExponentOf(wa) == 0) return Real{};
  const Real::Uint128 dividend = Real::Uint128{Real::SignificandOf(wa)} << 62;
  const std::uint64_t divisor = Real::SignificandOf(wb);
  const auto quotient = static_cast<std::uint64_t>(dividend / divisor);
  const std::uint64_t sticky = Real::Uint128{quotient} * divisor != dividend ? 1 : 0;
  const int scale = Real::ExponentOf(wa) - Real::ExponentOf(wb) - 62;
  return Real::Checked(Real::RoundToWord((wa ^ wb) & Real::kSignBit, scale, quotient | sticky));
}

// Every Real is a normal double: the same hidden bit, its 39 fraction bits at the top of the double's
// 52, the exponent moved by the difference of the biases.
inline double Real::ToDouble() const {
  const Word word = ToWord();
  const int exponent = ExponentOf(word);
  if (exponent == 0) return 0.0;
  const std::uint64_t sign = (word & kSignBit) << 16;
  const auto biased = static_cast<std::uint64_t>(exponent + kDoubleBiasShift);
  const std::uint64_t fraction = ((word >> 8) & kFractionMask) << (52 - kFractionBits);
  return std::bit_cast<double>(sign | (biased << 52) | fraction);
}

inline Real Real::OfDouble(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if ((bits << 1) == 0) return Real{};  // either zero
  const auto exponent = static_cast<Word>(((bits >> 52) & 0x7FF) - kDoubleBiasShift);
  const Word fraction = (bits >> (52 - kFractionBits)) & kFractionMask;
  return FromWord(exponent | (fraction << 8) | ((bits >> 16) & kSignBit));
}

// The 13 bits below a Real's 40 are dropped; adding half of their weight rounds to nearest (there is
// no tie left to break) and carries into the exponent when the 40 bits were all ones.
inline bool Real::RoundsAlone(double value, double& rounded) {
  constexpr std::uint64_t kDropped = (std::uint64_t{1} << (52 - kFractionBits)) - 1;
  constexpr std::uint64_t kHalf = (kDropped + 1) >> 1;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const std::uint64_t kept = (bits + kHalf) & ~kDropped;
  const int exponent = static_cast<int>((kept >> 52) & 0x7FF) - kDoubleBiasShift;
  if ((bits & kDropped) == kHalf || exponent > 0xFF) [[unlikely]] {
    return false;
  }
  // a branch, not a select: the result does not wait for the exponent's test
  if (exponent <= 0) [[unlikely]] {
    rounded = 0.0;
    return true;
  }
#if defined(__SSE2__)
  // The same rounding of the bits where the double is, so that the result
  // does not wait for them to go through the integer registers and back.
  const __m128i word = _mm_castpd_si128(_mm_set_sd(value));
  const __m128i up = _mm_add_epi64(word, _mm_set1_epi64x(static_cast<long long>(kHalf)));
  rounded =
      _mm_cvtsd_f64(_mm_castsi128_pd(_mm_and_si128(up, _mm_set1_epi64x(static_cast<long long>(~kDropped)))));
#else
  rounded = std::bit_cast<double>(kept);
#endif
  return true;
}

inline bool Real::RoundDouble(double value, double& rounded) {
  if (RoundsAlone(value, rounded)) [[likely]] {
    return true;
  }
  constexpr std::uint64_t kDropped = (std::uint64_t{1} << (52 - kFractionBits)) - 1;
  if ((std::bit_cast<std::uint64_t>(value) & kDropped) == (kDropped + 1) >> 1) return false;  // halfway
  StopOutOfRange();
}

inline bool Real::RoundsHalfway(double value, double error, double& rounded) {
  constexpr std::uint64_t kDropped = (std::uint64_t{1} << (52 - kFractionBits)) - 1;
  constexpr std::uint64_t kHalf = (kDropped + 1) >> 1;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  if ((bits & kDropped) != kHalf) return false;
  // The magnitude goes up where the exact result lies beyond the halfway point, away from zero, or on
  // it with an odd last bit.
  const bool up = error == 0.0 ? ((bits >> (52 - kFractionBits)) & 1) != 0 : (error > 0.0) == (value > 0.0);
  const std::uint64_t kept = (up ? bits + kHalf : bits) & ~kDropped;
  const int exponent = static_cast<int>((kept >> 52) & 0x7FF) - kDoubleBiasShift;
  if (exponent > 0xFF) return false;
  rounded = exponent <= 0 ? 0.0 : std::bit_cast<double>(kept);
  return true;
}

// The errors are exact: the sum's by the two-sum sequence, the product's and the quotient's remainder
// by a fused multiply-add, all without overflow or underflow for the format's range.
inline bool Real::SumRounds(double x, double y, double& rounded) {
  const double sum = x + y;
  if (RoundsAlone(sum, rounded)) [[likely]] {
    return true;
  }
  const double xPart = sum - y;
  const double yPart = sum - xPart;
  return RoundsHalfway(sum, (x - xPart) + (y - yPart), rounded);
}
inline bool Real::DifferenceRounds(double x, double y, double& rounded) { return SumRounds(x, -y, rounded); }
inline bool Real::ProductRounds(double x, double y, double& rounded) {
  const double product = x * y;
  if (RoundsAlone(product, rounded)) [[likely]] {
    return true;
  }
  return RoundsHalfway(product, std::fma(x, y, -product), rounded);
}
inline bool Real::QuotientRounds(double x, double y, double& rounded) {
  const double quotient = x / y;
  if (RoundsAlone(quotient, rounded)) [[likely]] {
    return true;
  }
  if (y == 0.0) return false;
  const double remainder = std::fma(-quotient, y, x);  // the exact result is quotient + remainder / y
  return RoundsHalfway(quotient, y > 0.0 ? remainder : -remainder, rounded);
}

// Where the double operation does not decide, the exact one gives the stop.
inline double Real::Sum(double x, double y) {
  double rounded;
  if (SumRounds(x, y, rounded)) [[likely]] {
    return rounded;
  }
  return (OfDouble(x) + OfDouble(y)).ToDouble();
}
inline double Real::Difference(double x, double y) {
  double rounded;
  if (DifferenceRounds(x, y, rounded)) [[likely]] {
    return rounded;
  }
  return (OfDouble(x) - OfDouble(y)).ToDouble();
}
inline double Real::Product(double x, double y) {
  double rounded;
  if (ProductRounds(x, y, rounded)) [[likely]] {
    return rounded;
  }
  return (OfDouble(x) * OfDouble(y)).ToDouble();
}
inline double Real::Quotient(double x, double y) {
  if (y == 0.0) [[unlikely]] {
    StopDivisionByZero();
  }
  double rounded;
  if (QuotientRounds(x, y, rounded)) [[likely]] {
    return rounded;
  }
  return ExactQuotient(OfDouble(x), OfDouble(y)).ToDouble();
}

inline Real Real::operator-() const {
  const Word word = ToWord();
  return ExponentOf(word) == 0 ? Real{} : FromWord(word ^ kSignBit);
}

inline Real Real::FromInt(std::int64_t value) {
  if (value == 0) return Real{};
  const auto magnitude =
      value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return FromWord(RoundToWord(value < 0 ? kSignBit : 0, 0, magnitude));  // 2^63 is far inside the range
}

inline std::int32_t Real::Trunc() const {
  const Word word = ToWord();
  const int exponent = ExponentOf(word);
  if (exponent < kBias) return 0;  // below 1 in magnitude, zero included
  if (exponent >= kBias + 32) StopInvalidOperation();
  const std::uint64_t whole = SignificandOf(word) >> (kBias + kFractionBits - exponent);
  const bool negative = (word & kSignBit) != 0;
  if (whole > (negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1)) StopInvalidOperation();
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(whole)
                                            : static_cast<std::int64_t>(whole));
}

inline bool Real::ToExactInteger(std::int64_t& value) const {
  const Word word = ToWord();
  const int exponent = ExponentOf(word);
  if (exponent == 0) {
    value = 0;
    return true;
  }
  const int shift = kBias + kFractionBits - exponent;  // the significand's bits below the point
  if (shift < 0 || shift > kFractionBits) return false;
  const std::uint64_t significand = SignificandOf(word);
  if ((significand & ((std::uint64_t{1} << shift) - 1)) != 0) return false;
  const auto whole = static_cast<std::int64_t>(significand >> shift);
  value = (word & kSignBit) != 0 ? -whole : whole;
  return true;
}

}  // namespace orlamek
