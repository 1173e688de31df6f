// Real's text conversions, its conversions to and from double, its mathematics and its run-time stops.
// Parse and Format work on the exact binary value in integer arithmetic: a literal becomes the nearest
// Real (ties to even) and a Real prints the digits of its own exact value. Neither allocates.
#include "values/real48.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "base/run_end.h"

namespace orlamek {
namespace {

__extension__ using Uint128 = unsigned __int128;

constexpr std::uint64_t kDoubleFractionMask = (std::uint64_t{1} << 52) - 1;

// ---------------------------------------------------------------------------------------------------
// Decimal text to binary.

// A value halfway between two neighbouring Reals, or at an edge of the range, has at most 131
// significant decimal digits. Digits beyond the kept ones can therefore only choose between values that
// round alike; they survive as one sticky flag ("something nonzero was dropped").
constexpr int kKeptDigits = 200;
constexpr int kSmallDigits = 19;  // a digit string this short fits 64 bits
// Exponent digits saturate here: no text is long enough for its digits to bring it back into range.
constexpr std::int64_t kExponentLimit = 1'000'000'000'000'000;
// Decimal powers of a leading digit that can round into the range: 1E39 is beyond the largest value
// (about 1.7E38) and everything below 1E-39 is below half the smallest (about 2.9E-39).
constexpr std::int64_t kLargestLeadingPower = 38;
constexpr std::int64_t kSmallestLeadingPower = -39;

constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
  return powers;
}();

// 5^k for k up to 55, the largest that fits 128 bits.
constexpr std::array<Uint128, 56> kPowersOfFive = [] {
  std::array<Uint128, 56> powers{};
  powers[0] = 1;
  for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
  return powers;
}();

constexpr std::size_t kFits = std::string_view::npos;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int CountLeadingZeros(Uint128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

// The first significant digits as one integer, gathered while the digits are scanned: the whole value
// of every literal of at most kSmallDigits significant digits, which is nearly every literal.
struct LeadingDigits {
  std::uint64_t Value = 0;
  int Count = 0;            // significant digits in Value, zeros after the first nonzero one included
  bool Overflowed = false;  // there are more significant digits than kSmallDigits

  void Take(int digit) {
    if (Count == 0 && digit == 0) return;
    if (Count == kSmallDigits) {
      Overflowed = true;
      return;
    }
    Value = Value * 10 + static_cast<std::uint64_t>(digit);
    ++Count;
  }
};

// What the syntax scan found: the digits before and after the point and the exponent.
struct DecimalText {
  bool Negative = false;
  std::string_view Whole;
  std::string_view Fraction;
  std::int64_t Exponent = 0;  // saturated at +-kExponentLimit
  LeadingDigits Leading;
};

std::size_t ScanDigits(std::string_view text, std::size_t pos, LeadingDigits& leading) {
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) leading.Take(text[pos] - '0');
  return pos;
}

// exponent -> ("E" | "e") [sign] digits, with pos on the "E". Returns the position after what it read;
// ok is false when no exponent digit follows (the position is then that of the missing digit).
std::size_t ScanExponent(std::string_view text, std::size_t pos, std::int64_t& exponent, bool& ok) {
  ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  const std::size_t begin = pos;
  std::int64_t magnitude = 0;
  for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
    magnitude = std::min(magnitude * 10 + (text[pos] - '0'), kExponentLimit);
  }
  ok = pos != begin;
  exponent = negative ? -magnitude : magnitude;
  return pos;
}

// number -> [sign] digits [ "." [digits] ] [ exponent ]
// Returns kFits, or the index of the first character that does not fit.
std::size_t ScanDecimal(std::string_view text, DecimalText& out) {
  std::size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) out.Negative = text[pos++] == '-';
  const std::size_t whole_begin = pos;
  pos = ScanDigits(text, pos, out.Leading);
  if (pos == whole_begin) return pos;
  out.Whole = text.substr(whole_begin, pos - whole_begin);
  if (pos < text.size() && text[pos] == '.') {
    const std::size_t fraction_begin = ++pos;
    pos = ScanDigits(text, pos, out.Leading);
    out.Fraction = text.substr(fraction_begin, pos - fraction_begin);
  }
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e')) {
    bool ok = false;
    pos = ScanExponent(text, pos, out.Exponent, ok);
    if (!ok) return pos;
  }
  return pos == text.size() ? kFits : pos;
}

// The number as D × 10^Power: D is its significant digits, at most kKeptDigits of them, and Sticky says
// that nonzero digits beyond those were dropped. DecimalValueOf strips D's trailing zeros; for a short
// literal D is simply its LeadingDigits.
struct DecimalValue {
  std::uint64_t Small = 0;  // D, valid while Digits <= kSmallDigits
  int Digits = 0;           // the number of digits of D; 0 for the value 0
  std::int64_t Power = 0;
  bool Sticky = false;
};

// Calls visit for every significant digit (from the first nonzero one on) of the whole and fraction
// parts in turn; visit returns false to stop early.
template <class Visit>
void ForEachSignificantDigit(const DecimalText& text, Visit visit) {
  bool started = false;
  for (const std::string_view part : {text.Whole, text.Fraction}) {
    for (const char c : part) {
      started = started || c != '0';
      if (started && !visit(c - '0')) return;
    }
  }
}

DecimalValue DecimalValueOf(const DecimalText& text) {
  DecimalValue value;
  std::int64_t seen = 0;  // significant digits so far, kept or not
  ForEachSignificantDigit(text, [&](int digit) {
    ++seen;
    if (digit == 0) return true;
    if (seen > kKeptDigits) {
      value.Sticky = true;
      return true;
    }
    if (seen <= kSmallDigits) {
      value.Small = value.Small * kPowersOfTen[static_cast<std::size_t>(seen - value.Digits)] +
                    static_cast<std::uint64_t>(digit);
    }
    value.Digits = static_cast<int>(seen);
    return true;
  });
  value.Power = text.Exponent - static_cast<std::int64_t>(text.Fraction.size()) + (seen - value.Digits);
  return value;
}

// A binary value: Significand × 2^Scale, exact, or with at least 62 significant bits and a sticky bit
// in bit 0 (see RoundToWord).
struct Binary {
  int Scale;
  std::uint64_t Significand;
};

// D × 10^power for a power of at most 19: the product fits 128 bits.
Binary ScaleUp(std::uint64_t digits, int power, bool sticky) {
  Uint128 product = Uint128{digits} * kPowersOfTen[static_cast<std::size_t>(power)];
  const int shift = CountLeadingZeros(product);
  product <<= shift;
  const auto low = static_cast<std::uint64_t>(product);
  const std::uint64_t bit = (low != 0 || sticky) ? 1 : 0;
  return {64 - shift, static_cast<std::uint64_t>(product >> 64) | bit};
}

// D × 10^-power for a power of at most 27: D / 5^power × 2^-power, with 5^power in 64 bits and D
// widened so that the quotient has 63 or 64 bits.
Binary ScaleDown(std::uint64_t digits, int power, bool sticky) {
  const auto five = static_cast<std::uint64_t>(kPowersOfFive[static_cast<std::size_t>(power)]);
  const int widen = 63 + static_cast<int>(std::bit_width(five)) - static_cast<int>(std::bit_width(digits));
  const Uint128 dividend = Uint128{digits} << widen;
  const auto quotient = static_cast<std::uint64_t>(dividend / five);
  const std::uint64_t bit = (Uint128{quotient} * five != dividend || sticky) ? 1 : 0;
  return {-widen - power, quotient | bit};
}

// An unsigned integer of fixed capacity in 32-bit limbs, lowest first: enough for the kept digits
// times the largest power of ten a value in the range can need, and the shifts of the division.
class BigNumber {
 public:
  static constexpr std::size_t kLimbs = ((kKeptDigits + 42) * 10 / 3 + 96) / 32;

  explicit BigNumber(std::uint32_t value) {
    limbs_[0] = value;
    size_ = value != 0 ? 1 : 0;
  }

  void MultiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::size_t i = 0; i < size_; ++i) {
      carry += std::uint64_t{limbs_[i]} * factor;
      limbs_[i] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    if (carry != 0) limbs_[size_++] = static_cast<std::uint32_t>(carry);
  }

  void MultiplyByPowerOfTen(std::int64_t power) {
    for (; power >= 9; power -= 9) MultiplyAdd(1'000'000'000, 0);
    MultiplyAdd(static_cast<std::uint32_t>(kPowersOfTen[static_cast<std::size_t>(power)]), 0);
  }

  void ShiftLeft(int bits) {
    const auto limbs = static_cast<std::size_t>(bits / 32);
    const int rest = bits % 32;
    if (size_ == 0) return;
    limbs_[size_] = 0;
    for (std::size_t i = size_ + 1; i-- > 0;) {
      const std::uint64_t pair = (std::uint64_t{limbs_[i]} << 32) | (i > 0 ? limbs_[i - 1] : 0);
      limbs_[i + limbs] = static_cast<std::uint32_t>(pair >> (32 - rest));
    }
    std::fill_n(limbs_.begin(), limbs, 0);
    size_ += limbs + 1;
    Trim();
  }

  int BitWidth() const {
    return size_ == 0 ? 0 : static_cast<int>(32 * (size_ - 1) + std::bit_width(limbs_[size_ - 1]));
  }

  bool IsZero() const { return size_ == 0; }

  friend bool operator<(const BigNumber& a, const BigNumber& b) {
    if (a.size_ != b.size_) return a.size_ < b.size_;
    for (std::size_t i = a.size_; i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i];
    }
    return false;
  }

  void Subtract(const BigNumber& other) {  // other <= *this
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < size_; ++i) {
      const std::int64_t difference =
          std::int64_t{limbs_[i]} - (i < other.size_ ? other.limbs_[i] : 0) - borrow;
      limbs_[i] = static_cast<std::uint32_t>(difference);
      borrow = difference < 0 ? 1 : 0;
    }
    Trim();
  }

 private:
  void Trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  std::array<std::uint32_t, kLimbs + 1> limbs_{};
  std::size_t size_ = 0;
};

BigNumber DigitsAsNumber(const DecimalText& text, int count) {
  BigNumber number(0);
  std::uint32_t chunk = 0;
  int chunk_digits = 0;
  ForEachSignificantDigit(text, [&](int digit) {
    chunk = chunk * 10 + static_cast<std::uint32_t>(digit);
    if (++chunk_digits == 9) {
      number.MultiplyAdd(1'000'000'000, chunk);
      chunk = 0;
      chunk_digits = 0;
    }
    return --count > 0;
  });
  number.MultiplyAdd(static_cast<std::uint32_t>(kPowersOfTen[static_cast<std::size_t>(chunk_digits)]), chunk);
  return number;
}

// Any number of digits and any power within the range: the exact quotient D × 10^Power / 1 or
// D / 10^-Power by binary long division, 64 quotient bits and the remainder as sticky bit.
Binary ScaleExact(const DecimalText& text, const DecimalValue& value) {
  BigNumber numerator = DigitsAsNumber(text, value.Digits);
  BigNumber denominator(1);
  if (value.Power >= 0) {
    numerator.MultiplyByPowerOfTen(value.Power);
  } else {
    denominator.MultiplyByPowerOfTen(-value.Power);
  }
  // Align so that denominator <= numerator < 2 × denominator; the quotient is then 1.xxx × 2^-shift.
  int shift = denominator.BitWidth() - numerator.BitWidth();
  if (shift >= 0) {
    numerator.ShiftLeft(shift);
  } else {
    denominator.ShiftLeft(-shift);
  }
  if (numerator < denominator) {
    numerator.ShiftLeft(1);
    ++shift;
  }
  std::uint64_t quotient = 0;
  for (int bit = 0; bit < 64; ++bit) {
    quotient <<= 1;
    if (!(numerator < denominator)) {
      numerator.Subtract(denominator);
      quotient |= 1;
    }
    numerator.ShiftLeft(1);
  }
  const std::uint64_t sticky = (!numerator.IsZero() || value.Sticky) ? 1 : 0;
  return {-63 - shift, quotient | sticky};
}

Binary ToBinary(const DecimalText& text, const DecimalValue& value) {
  if (value.Digits <= kSmallDigits) {
    if (value.Power == 0 && !value.Sticky) return {0, value.Small};  // an integer literal
    if (value.Power >= 0 && value.Power <= 19)
      return ScaleUp(value.Small, static_cast<int>(value.Power), value.Sticky);
    if (value.Power < 0 && value.Power >= -27)
      return ScaleDown(value.Small, static_cast<int>(-value.Power), value.Sticky);
  }
  return ScaleExact(text, value);
}

// ---------------------------------------------------------------------------------------------------
// Binary to the 17-character form.

constexpr std::uint64_t kTenToTheEleven = 100'000'000'000;
constexpr std::uint64_t kTenToTheTwelve = 1'000'000'000'000;

// floor(significand × 2^scale × 10^digits_power) for a value whose result has 12 or 13 digits.
std::uint64_t ScaledDigits(std::uint64_t significand, int scale, int digits_power) {
  if (digits_power < 0) {
    // value × 10^-j = floor(value / 2^j) / 5^j; such a value is at least 10^12, so scale >= 0.
    const int j = -digits_power;
    const Uint128 halved =
        scale >= j ? Uint128{significand} << (scale - j) : Uint128{significand >> (j - scale)};
    return static_cast<std::uint64_t>(halved /
                                      static_cast<std::uint64_t>(kPowersOfFive[static_cast<std::size_t>(j)]));
  }
  // value × 10^k = significand × 5^k × 2^(scale + k), the product in 192 bits as high × 2^64 + low.
  const Uint128 five = kPowersOfFive[static_cast<std::size_t>(digits_power)];
  const Uint128 low_product = Uint128{significand} * static_cast<std::uint64_t>(five);
  const Uint128 high = (low_product >> 64) + Uint128{significand} * static_cast<std::uint64_t>(five >> 64);
  const auto low = static_cast<std::uint64_t>(low_product);
  const int shift = scale + digits_power;
  if (shift >= 0) return low << shift;
  const int right = -shift;
  if (right >= 64) return static_cast<std::uint64_t>(high >> (right - 64));
  return static_cast<std::uint64_t>((high << (64 - right)) | (low >> right));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------

Real::ParseResult Real::Parse(std::string_view text) {
  DecimalText decimal;
  const std::size_t stop = ScanDecimal(text, decimal);
  if (stop != kFits) return {false, Real{}, stop};
  const LeadingDigits& leading_digits = decimal.Leading;
  const DecimalValue value =
      leading_digits.Overflowed
          ? DecimalValueOf(decimal)
          : DecimalValue{leading_digits.Value, leading_digits.Count,
                         decimal.Exponent - static_cast<std::int64_t>(decimal.Fraction.size()), false};
  const std::int64_t leading = value.Power + value.Digits - 1;  // decimal power of the leading digit
  if (value.Digits == 0 || leading < kSmallestLeadingPower) return {true, Real{}, 0};
  if (leading > kLargestLeadingPower) return {false, Real{}, 0};
  const Binary binary = ToBinary(decimal, value);
  const Word rounded = RoundToWord(decimal.Negative ? kSignBit : 0, binary.Scale, binary.Significand);
  if (rounded >= kOverflow) return {false, Real{}, 0};
  return {true, FromWord(rounded), 0};
}

// The power of the leading digit is first taken as floor(log10 2^(exponent - 129)), computed as
// (e × 78913) >> 18, exact over the whole exponent range; the true power is that or one more.
void Real::Format(char (&out)[kFormattedWidth]) const {
  const Word word = ToWord();
  const int exponent = ExponentOf(word);
  if (exponent == 0) {
    std::memcpy(out, " 0.0000000000E+00", kFormattedWidth);
    return;
  }
  int power = ((exponent - kBias) * 78913) >> 18;
  std::uint64_t digits = ScaledDigits(SignificandOf(word), exponent - kBias - kFractionBits, 11 - power);
  if (digits >= kTenToTheTwelve) {
    digits /= 10;
    ++power;
  }
  digits = digits / 10 + (digits % 10 >= 5 ? 1 : 0);
  if (digits == kTenToTheEleven) {
    digits /= 10;
    ++power;
  }
  out[0] = (word & kSignBit) != 0 ? '-' : ' ';
  for (std::size_t i = 12; i >= 3; --i) {
    out[i] = static_cast<char>('0' + digits % 10);
    digits /= 10;
  }
  out[1] = static_cast<char>('0' + digits);
  out[2] = '.';
  out[13] = 'E';
  out[14] = power < 0 ? '-' : '+';
  const int magnitude = power < 0 ? -power : power;
  out[15] = static_cast<char>('0' + magnitude / 10);
  out[16] = static_cast<char>('0' + magnitude % 10);
}

std::string Real::ToString() const {
  char out[kFormattedWidth];
  Format(out);
  return std::string(out, kFormattedWidth);
}

Real Real::FromDouble(double value) {
  if (std::isnan(value)) StopInvalidOperation();
  if (std::isinf(value)) StopOutOfRange();
  if (value == 0) return Real{};
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & kDoubleFractionMask;
  const std::uint64_t significand = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int scale = (biased == 0 ? 1 : biased) - 1075;
  return Checked(RoundToWord((bits >> 63) != 0 ? kSignBit : 0, scale, significand));
}

Real Real::Exp(Real x) { return FromDouble(std::exp(x.ToDouble())); }

Real Real::Ln(Real x) {
  if (x.IsZero() || x.IsNegative()) StopInvalidOperation();
  return FromDouble(std::log(x.ToDouble()));
}

Real Real::Sin(Real x) { return FromDouble(std::sin(x.ToDouble())); }
Real Real::Cos(Real x) { return FromDouble(std::cos(x.ToDouble())); }
Real Real::ArcTan(Real x) { return FromDouble(std::atan(x.ToDouble())); }

namespace {

// floor(sqrt(n)): a double estimate, one Newton step (which lands within one of the root, from above)
// and an exact correction.
std::uint64_t IntegerSqrt(Uint128 n) {
  auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(n)));
  root = static_cast<std::uint64_t>((Uint128{root} + n / root) >> 1);
  while (Uint128{root} * root > n) --root;
  while (Uint128{root + 1} * (root + 1) <= n) ++root;
  return root;
}

}  // namespace

// The double root is the exact one rounded once, so it rounds to 40 bits as a quotient does.
Real Real::Sqrt(Real x) {
  if (x.IsZero()) return Real{};
  if (x.IsNegative()) StopInvalidOperation();
  return OfDouble(Rounded(std::sqrt(x.ToDouble()), [x] { return ExactSqrt(x); }));
}

// The radicand significand × 2^scale is brought to an even scale and widened to 126 or 127 bits, so the
// integer root has 63 or 64 bits; an inexact root (a root is never exactly halfway) is sticky.
Real Real::ExactSqrt(Real x) {
  const Word word = x.ToWord();
  const int exponent = ExponentOf(word);
  if (exponent == 0) return Real{};
  if ((word & kSignBit) != 0) StopInvalidOperation();
  int scale = exponent - kBias - kFractionBits;
  Uint128 radicand = SignificandOf(word);
  if ((scale & 1) != 0) {
    radicand <<= 1;
    --scale;
  }
  radicand <<= 86;
  scale -= 86;
  const std::uint64_t root = IntegerSqrt(radicand);
  const std::uint64_t sticky = Uint128{root} * root != radicand ? 1 : 0;
  return Checked(RoundToWord(0, scale / 2, root | sticky));
}

void Real::StopDivisionByZero() { RuntimeStop(kStopDivisionByZero); }
void Real::StopOutOfRange() { RuntimeStop(kStopRangeOverflow); }
void Real::StopInvalidOperation() { RuntimeStop(kStopInvalidOperation); }

}  // namespace orlamek
