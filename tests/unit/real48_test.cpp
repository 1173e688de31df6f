// Unit tests of Real: its six bytes, the single rounding to 40 bits (ties to even) of every operation,
// underflow to a plain zero, the arithmetic stops, truncation, decimal text in and the 17-character
// form out, and the mathematics. Expected values are worked out by hand from the exact binary values.
#include "values/real48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "base/run_end.h"

namespace orlamek {
namespace {

using Bytes = Real::Bytes;

// Converts a literal for the tables below. EXPECT_TRUE rather than an ASSERT macro, because those
// need a function returning void; on text that does not parse the test is marked failed and goes
// on with the zero that a failed Parse leaves in Value.
Real Text(const std::string& text) {
  const Real::ParseResult result = Real::Parse(text);
  EXPECT_TRUE(result.Ok) << text;
  return result.Value;
}

// std::ldexp gives the power exactly, so FromDouble has nothing to round. Powers from -128 to 126
// are values of Real; a smaller one comes back as zero and a larger one stops the run.
Real Pow2(int power) { return Real::FromDouble(std::ldexp(1.0, power)); }

constexpr Bytes kLargest = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};   // (2^40 - 1) × 2^87
constexpr Bytes kSmallest = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00};  // 2^-128
constexpr Bytes kZero = {0, 0, 0, 0, 0, 0};

// kLargest written out in full, 2^127 - 2^87. Neighbouring Reals in this top binade are 2^87
// apart, which puts the tie below at 2^127 - 2^86.
const std::string kLargestText = "170141183460314489226776631181521715200";
// Exactly halfway between the largest Real and 2^127 (which is beyond the range).
const std::string kOverflowTie = "170141183460391860479231967448702910464";
// Exactly halfway between the smallest Real and the largest 40-bit value below it, 2^-128 - 2^-168.
const std::string kUnderflowTie =
    "0.0000000000000000000000000000000000000029387358770543823875667952452325439263130881509908112053318"
    "267413470621798907377328084126848206647508732203277759253978729248046875";

// Exactly halfway between the smallest Real and the next one up, 2^-128 + 2^-167 (130 digits).
const std::string kSmallestTie =
    "0.000000000000000000000000000000000000002938735877058391534631933538701754731013815373809034000651"
    "984314394005086128978330769893380358670498253559344448149204254150390625";

// Turns a stop into a value a test can compare: the exit code of the RunEnd that was thrown, or 0
// when the operation ran to its end. Each stop caught here must also be one that writes its stop
// line. An exception of another type passes through and fails the test.
int StopCodeOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunEnd& end) {
    EXPECT_TRUE(end.WritesStopLine);
    return end.ExitCode;
  }
  return 0;
}

// --- Bytes ------------------------------------------------------------------------------------------

TEST(RealBytes, KnownValuesHaveTheirPatterns) {
  // The first byte is the exponent plus 129; the other five hold a 39-bit fraction, lowest byte
  // first, with the sign in the top bit of the last one. The leading 1 of the significand is not
  // stored. So -2.5 = -1.25 × 2^1 has exponent byte 1 + 129 = 0x82, fraction 0.25 as 0x20 in the
  // last byte, and the sign makes that 0xA0.
  const struct {
    const char* text;
    Bytes bytes;
  } cases[] = {
      {"1", {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"-1", {0x81, 0x00, 0x00, 0x00, 0x00, 0x80}},
      {"10", {0x84, 0x00, 0x00, 0x00, 0x00, 0x20}},
      {"0.5", {0x80, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {"-2.5", {0x82, 0x00, 0x00, 0x00, 0x00, 0xA0}},
      {"3.14159265359", {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0x49}},     // pi, rounded to nearest
      {"3.14159265358979", {0x82, 0x21, 0xA2, 0xDA, 0x0F, 0x49}},  // the same Real
      {"0.1", {0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}},
      {kLargestText.c_str(), kLargest},
      {"2.93873587705571876992E-39", kSmallest},
  };
  // Checks two separate paths: decimal text to bytes, then bytes in and out unchanged. The last
  // text is cut off just below 2^-128 and still gives the smallest Real, because it is rounded to
  // 40 bits before the range is looked at.
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.text).ToBytes(), c.bytes) << c.text;
    EXPECT_EQ(Real::FromBytes(c.bytes).ToBytes(), c.bytes) << c.text;
  }
  // Integers and text must agree on the pattern, since later tests build expected values from
  // either.
  EXPECT_EQ(Real::FromInt(10).ToBytes(), Text("10").ToBytes());
  EXPECT_EQ(Real::FromInt(-1).ToBytes(), Text("-1").ToBytes());
}

TEST(RealBytes, EveryZeroIsThePlainZero) {
  // Each way a zero can arise: default, negation, integers, doubles, text, cancellation, foreign
  // bytes with exponent zero, products, quotients and underflow. Several would carry a minus sign
  // in IEEE arithmetic; here the sign has to vanish.
  const Real zeros[] = {
      Real{},
      -Real{},
      Real::FromInt(0),
      Real::FromDouble(-0.0),
      Text("-0"),
      Text("-0.000E+5"),
      Real::FromInt(5) - Real::FromInt(5),
      Text("-2.5") + Text("2.5"),
      -Real::FromBytes({0x00, 0x00, 0x00, 0x00, 0x00, 0x80}),
      Real::FromBytes({0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}),
      Text("-1") * Real{},
      Real{} / Text("-3"),
      Pow2(-128) * Text("-0.5"),  // underflow
  };
  // Comparing bytes is stricter than comparing with ==, which also accepts a zero whose other five
  // bytes are not clear.
  for (const Real& zero : zeros) {
    EXPECT_EQ(zero.ToBytes(), kZero);
    EXPECT_TRUE(zero.IsZero());
    EXPECT_FALSE(zero.IsNegative());
  }
}

TEST(RealBytes, AnyPatternWithExponentZeroActsAsZero) {
  // std::memcpy goes round FromBytes, which in the test above turns this same pattern into the
  // plain zero. The object therefore really holds the stray fraction and the sign bit in 0x9A, and
  // each operation has to look at the exponent byte first.
  Real odd;  // as another part of the program might hold it after copying raw storage
  const Bytes pattern = {0x00, 0x12, 0x34, 0x56, 0x78, 0x9A};
  // Copies sizeof odd bytes out of a six-byte array, so a Real must not grow beyond six bytes, and
  // it must stay trivially copyable.
  std::memcpy(&odd, pattern.data(), sizeof odd);
  const Real seven = Real::FromInt(7);
  EXPECT_TRUE(odd.IsZero());
  EXPECT_FALSE(odd.IsNegative());
  EXPECT_TRUE(odd == Real{});
  EXPECT_FALSE(odd < Real{});
  // The stray fraction must not leak into a sum, and a result that is zero must come out as the
  // plain pattern and not as a copy of the operand.
  EXPECT_EQ((seven + odd).ToBytes(), seven.ToBytes());
  EXPECT_EQ((odd - seven).ToBytes(), (-seven).ToBytes());
  EXPECT_EQ((odd * seven).ToBytes(), kZero);
  EXPECT_EQ((-odd).ToBytes(), kZero);
  EXPECT_EQ(odd.Trunc(), 0);
  EXPECT_EQ(odd.ToDouble(), 0.0);
  EXPECT_EQ(odd.ToString(), " 0.0000000000E+00");
  EXPECT_EQ(StopCodeOf([&] { (void)(seven / odd); }), kStopDivisionByZero);
}

// --- Integers and doubles ---------------------------------------------------------------------------

TEST(RealIntegers, ThirtyTwoBitIntegersRoundTrip) {
  // Trunc delivers 32-bit integers and stops outside them, so the table ends exactly at INT32_MAX
  // and INT32_MIN.
  const std::int64_t values[] = {0, 1, -1, 7, -32768, 65535, 123456789, -987654321, INT32_MAX, INT32_MIN};
  for (const std::int64_t value : values) {
    EXPECT_EQ(Real::FromInt(value).Trunc(), value);
    EXPECT_EQ(Real::FromInt(value).ToDouble(), static_cast<double>(value));
  }
  // 2^40 - 1 fills the 40 significant bits completely: the largest odd integer that is still
  // exact. It is compared as a double, because Trunc would stop on it.
  const std::int64_t widest = (std::int64_t{1} << 40) - 1;
  EXPECT_EQ(Real::FromInt(widest).ToDouble(), static_cast<double>(widest));
  EXPECT_EQ(Real::FromInt(-widest).ToDouble(), -static_cast<double>(widest));
}

TEST(RealIntegers, BeyondFortyBitsRoundToNearestTiesToEven) {
  // From 2^40 to 2^41 neighbouring Reals are 2 apart, and from 2^41 to 2^42 they are 4 apart.
  // Hence 2^40 + 3 lies halfway between 2^40 + 2 and 2^40 + 4, whose significands are 2^39 + 1 and
  // 2^39 + 2; the second is even and wins.
  const std::int64_t p40 = std::int64_t{1} << 40;
  const std::int64_t p41 = std::int64_t{1} << 41;
  const struct {
    std::int64_t value;
    std::int64_t expected;
  } cases[] = {
      {p40 + 1, p40},            // halfway, the even neighbour is below
      {p40 + 3, p40 + 4},        // halfway, the even neighbour is above
      {p40 + 2, p40 + 2},        // representable
      {p41 + 1, p41},            // below half
      {p41 + 3, p41 + 4},        // above half
      {p41 + 2, p41},            // halfway, down to even
      {p41 + 6, p41 + 8},        // halfway, up to even
      {-(p40 + 3), -(p40 + 4)},  // the sign does not change the rounding
      {p41 - 1, p41},            // carries into the next power of two
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real::FromInt(c.value).ToDouble(), static_cast<double>(c.expected)) << c.value;
  }
  // INT64_MAX is 63 one bits and carries up to 2^63. INT64_MIN is exactly -2^63, the one 64-bit
  // value whose magnitude does not fit in std::int64_t.
  EXPECT_EQ(Real::FromInt(INT64_MAX).ToDouble(), std::ldexp(1.0, 63));
  EXPECT_EQ(Real::FromInt(INT64_MIN).ToDouble(), -std::ldexp(1.0, 63));
}

TEST(RealDoubles, FromDoubleRoundsOnceAndToDoubleIsExact) {
  // Half a unit in the last place of 1, since Reals just above 1 are 2^-39 apart. Multiples of it
  // therefore name ties (odd) and representable values (even).
  const double e40 = std::ldexp(1.0, -40);
  // The rows around 2^-128 fix the order of the steps: round to 40 bits as if the exponent had no
  // limit, then check the range. 2^-128 × (1 - 2^-41) is a tie that rounds up to 2^-128 and stays;
  // 2^-128 × (1 - 2^-40) is already a 40-bit value, so it is not moved up and becomes zero.
  const struct {
    double value;
    double expected;
  } cases[] = {
      {1 + e40, 1},                // halfway, down to even
      {1 + 3 * e40, 1 + 4 * e40},  // halfway, up to even
      {-(1 + 3 * e40), -(1 + 4 * e40)},
      {1 + e40 + std::ldexp(1.0, -52), 1 + 2 * e40},  // just above halfway
      {0.1, 0.10000000000002274},                     // 0.1 to 40 bits, shown to 17 digits
      {std::ldexp(1.0, -128), std::ldexp(1.0, -128)},
      {std::ldexp(1.0, -128) * (1 - std::ldexp(1.0, -41)), std::ldexp(1.0, -128)},  // rounds up into range
      {std::ldexp(1.0, -128) * (1 - std::ldexp(1.0, -40)), 0},  // rounds to a value below the range
      {1e-40, 0},
      {std::numeric_limits<double>::denorm_min(), 0},
      {std::ldexp(static_cast<double>((std::int64_t{1} << 40) - 1), 87),
       std::ldexp(static_cast<double>((std::int64_t{1} << 40) - 1), 87)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Real::FromDouble(c.value).ToDouble(), c.expected) << c.value;
  }
  EXPECT_EQ(Real::FromBytes(kLargest).ToDouble(),
            std::ldexp(static_cast<double>((std::int64_t{1} << 40) - 1), 87));
  EXPECT_EQ(Real::FromBytes(kSmallest).ToDouble(), std::ldexp(1.0, -128));
}

// --- Rounding ---------------------------------------------------------------------------------------

TEST(RealRounding, FortyBitTiesInDecimalText) {
  // Long enough that a parser which keeps a fixed number of digits and drops the rest would take
  // the rows ending in "1" for exact ties and round them to the even neighbour.
  const std::string zeros(1000, '0');
  // Exactly halfway between 2^-31 and 2^-31 + 2^-70, with the even neighbour below.
  const std::string long_tie = "0.00000000046566128730816277428612715016953416125033982098102569580078125";
  // Between 2^39 and 2^40 the Reals are the integers, so a fraction of .5 is a tie. 549755813888
  // is even and keeps its place; 549755813889.5 moves up to 549755813890.
  const struct {
    std::string text;
    double expected;
  } cases[] = {
      {"549755813888.5", 549755813888},  // 2^39 + 0.5: halfway, down to even
      {"549755813889.5", 549755813890},  // halfway, up to even
      {"549755813888.5000000000001", 549755813889},
      {"549755813888.4999999999999", 549755813888},
      {"549755813888.5" + zeros, 549755813888},
      {"549755813888.5" + zeros + "1", 549755813889},  // the deciding digit is far beyond the kept ones
      {"-549755813888.5" + zeros + "1", -549755813889},
      {long_tie, std::ldexp(1.0, -31)},
      {long_tie + zeros + "1", std::ldexp(1 + std::ldexp(1.0, -39), -31)},
      // 555507845322.5 × 2^-57 + 3 / (2^36 × 10^22): above halfway by less than 2^-64 of the value.
      {"0.0000038546100014809348", std::ldexp(555507845323.0, -57)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.text).ToDouble(), c.expected) << c.text.substr(0, 30);
  }
  // Parse has already rounded the half away, so the subtraction sees equal operands and the
  // difference is the plain zero rather than 0.5.
  const Real difference = Text("549755813888.5") - Real::FromInt(549755813888);
  EXPECT_TRUE(difference.IsZero());
  EXPECT_EQ(difference.ToBytes(), kZero);
}

TEST(RealRounding, DiffersFromDoubleArithmetic) {
  // 2^39 + (0.5 + 2^-40): exactly just above halfway, so it rounds up. A double keeps 2^39 + 0.5,
  // and rounding that a second time goes to the even neighbour below.
  const Real big = Real::FromInt(std::int64_t{1} << 39);
  // Exponent byte 0x80 means 2^-1, and the lowest fraction bit adds 2^-39 of that: 0.5 + 2^-40.
  // Its sum with 2^39 spans 80 bits, more than the 53 of a double.
  const Real half_and_a_bit = Real::FromBytes({0x80, 0x01, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ((big + half_and_a_bit).ToDouble(), 549755813889.0);
  EXPECT_EQ(Real::FromDouble(big.ToDouble() + half_and_a_bit.ToDouble()).ToDouble(), 549755813888.0);

  // (2^20 + 1)^2 = 2^40 + 2^21 + 1 needs 41 bits; the 1 is lost, a double keeps it.
  const Real factor = Real::FromInt((1 << 20) + 1);
  // At this size Reals are 2 apart, so the final 1 makes a tie, and the even neighbour is the one
  // below.
  EXPECT_EQ((factor * factor).ToDouble(), std::ldexp(1.0, 40) + std::ldexp(1.0, 21));

  // The quotient must be 1/3 rounded to 40 bits and not a double kept as it is. Text with 29
  // threes is close enough to 1/3 to round to the same Real.
  const Real third = Real::FromInt(1) / Real::FromInt(3);
  EXPECT_NE(third.ToDouble(), 1.0 / 3.0);
  EXPECT_EQ(third.ToBytes(), Text("0.33333333333333333333333333333").ToBytes());
}

// --- Arithmetic -------------------------------------------------------------------------------------

TEST(RealArithmetic, ResultsAreTheExactValueRoundedOnce) {
  // One unit in the last place just below 1, but half a unit just above it, because the spacing
  // doubles at 1. The rows with e below rest on this difference.
  const double e = std::ldexp(1.0, -40);
  // For a tie broken by its lowest bits: (1 + 2e)(1.5 + 2e) = 1.5 + 5e + 4e². The neighbours are
  // 1.5 + 4e and 1.5 + 6e, so 5e is halfway and would go to an even significand; the tiny 4e²
  // settles it upward. Likewise (1 + 4e) / (2 - 2e) is a little over 0.5 + 2.5e, and rounds to 0.5
  // + 3e instead of the even 0.5 + 2e.
  const struct {
    Real a;
    char op;
    Real b;
    Real expected;
  } cases[] = {
      {Text("1.5"), '+', Text("2.25"), Text("3.75")},
      {Text("1"), '-', Text("0.75"), Text("0.25")},
      {Text("-3"), '*', Text("7"), Text("-21")},
      {Text("10"), '/', Text("4"), Text("2.5")},
      {Text("-6"), '/', Text("-3"), Text("2")},
      {Text("1E10"), '*', Text("1E10"), Text("1E20")},  // 10^20 needs 47 bits
      {Text("1"), '/', Text("1000"), Text("1E-3")},
      {Text("2"), '/', Text("3"), Text("0.666666666666666666666666666667")},
      {Text("1E-20"), '+', Text("1"), Text("1")},
      {Text("-1E30"), '+', Text("1E30"), Real{}},
      // Subtractions that borrow from bits far below the result:
      {Real::FromInt(1), '-', Real::FromDouble(2 * e), Real::FromDouble(1 - 2 * e)},  // exact
      {Real::FromInt(1), '-', Real::FromDouble(e / 2), Real::FromInt(1)},             // halfway, up to even
      {Real::FromInt(1), '-', Real::FromDouble(e / 2 + std::ldexp(1.0, -80)), Real::FromDouble(1 - e)},
      {Real::FromInt(1), '-', Pow2(-60), Real::FromInt(1)},
      {Real::FromDouble(1 + 2 * e), '-', Real::FromInt(1), Pow2(-39)},
      {Real::FromInt(1), '+', Real::FromDouble(e + std::ldexp(1.0, -79)), Real::FromDouble(1 + 2 * e)},
      // Products and quotients that round:
      {Real::FromDouble(1 + 2 * e), '*', Real::FromDouble(1 + 2 * e), Real::FromDouble(1 + 4 * e)},
      {Real::FromInt(1), '/', Real::FromDouble(1 + 2 * e), Real::FromDouble(1 - 2 * e)},
      // Exactly halfway in the leading bits, decided only by the lowest bits of the exact result:
      {Real::FromDouble(1 + 2 * e), '*', Real::FromDouble(1.5 + 2 * e), Real::FromDouble(1.5 + 6 * e)},
      {Real::FromDouble(1 + 4 * e), '/', Real::FromDouble(2 - 2 * e), Real::FromDouble(0.5 + 3 * e)},
  };
  // An operator character other than + - * falls into the default branch and divides, so a new
  // kind of operation needs its own case.
  for (const auto& c : cases) {
    Real result;
    switch (c.op) {
      case '+': result = c.a + c.b; break;
      case '-': result = c.a - c.b; break;
      case '*': result = c.a * c.b; break;
      default: result = c.a / c.b; break;
    }
    EXPECT_EQ(result.ToBytes(), c.expected.ToBytes())
        << c.a.ToString() << ' ' << c.op << ' ' << c.b.ToString();
  }
}

TEST(RealArithmetic, ResultsBelowTheSmallestNormalBecomeZero) {
  const Real smallest = Real::FromBytes(kSmallest);
  // Exactly 2^-128, the last product that survives; a factor of one half less, as in the table
  // below, is zero.
  EXPECT_EQ((Pow2(-64) * Pow2(-64)).ToBytes(), kSmallest);
  // Half of the smallest Real is not rounded back up to it: 2^-129 is itself a 40-bit value, only
  // its exponent is out of range. Underflow gives zero without a stop, unlike overflow.
  const Real below[] = {
      smallest / Real::FromInt(2),
      smallest * Text("0.5"),
      smallest * smallest,
      Pow2(-64) * Pow2(-65),
      (smallest + Pow2(-167)) - (smallest + Pow2(-166)),  // -2^-167
      Text("1E-20") / Text("1E20"),
  };
  for (const Real& value : below) EXPECT_EQ(value.ToBytes(), kZero) << value.ToString();
}

TEST(RealArithmetic, ComparisonsFollowTheValues) {
  // Strictly ascending and without duplicates: the loops take an entry's index as its rank, so a
  // new value must go in at its proper place. Negative values are in the list because a larger
  // exponent byte there means a smaller number.
  const std::vector<Real> ascending = {
      -Real::FromBytes(kLargest),
      Text("-1E10"),
      Text("-1.0000000001"),
      Text("-1"),
      -Real::FromBytes(kSmallest),
      Real{},
      Real::FromBytes(kSmallest),
      Text("0.5"),
      Text("1"),
      Real::FromDouble(1 + std::ldexp(1.0, -39)),
      Text("2"),
      Real::FromBytes(kLargest),
  };
  // Takes each ordered pair, an entry with itself included, so that the operators are checked from
  // both sides and on equal operands.
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      const Real a = ascending[i];
      const Real b = ascending[j];
      EXPECT_EQ(a == b, i == j) << i << ' ' << j;
      EXPECT_EQ(a < b, i < j) << i << ' ' << j;
      EXPECT_EQ(a > b, i > j) << i << ' ' << j;
      EXPECT_EQ(a <= b, i <= j) << i << ' ' << j;
      EXPECT_EQ(a >= b, i >= j) << i << ' ' << j;
    }
  }
}

// --- Stops ------------------------------------------------------------------------------------------

TEST(RealStops, ArithmeticFaultsStopTheRunWithTheirCodes) {
  // Captured by reference in the table's lambdas, so it has to be declared before the table and
  // outlive the loop that runs them.
  const Real largest = Real::FromBytes(kLargest);
  // The operations are stored and not run here, as a stop in the initialiser would escape
  // StopCodeOf. Limits worth knowing: the spacing at the top is 2^87, so adding 2^86 to the
  // largest is a tie that goes to 2^127; and the logarithm of the largest is about 88.03, so
  // Exp(89) overflows while Exp(88) does not.
  const struct {
    const char* what;
    std::function<void()> operation;
    int code;
  } cases[] = {
      {"1 / 0", [] { (void)(Real::FromInt(1) / Real{}); }, kStopDivisionByZero},
      {"0 / 0", [] { (void)(Real{} / Real{}); }, kStopDivisionByZero},
      {"largest + largest", [&] { (void)(largest + largest); }, kStopRangeOverflow},
      {"-largest - largest", [&] { (void)(-largest - largest); }, kStopRangeOverflow},
      {"largest * 2", [&] { (void)(largest * Real::FromInt(2)); }, kStopRangeOverflow},
      {"1E30 * 1E30", [] { (void)(Text("1E30") * Text("1E30")); }, kStopRangeOverflow},
      {"1E30 / 1E-30", [] { (void)(Text("1E30") / Text("1E-30")); }, kStopRangeOverflow},
      {"largest rounded up", [&] { (void)(largest + Pow2(86)); }, kStopRangeOverflow},  // halfway: to 2^127
      {"FromDouble(1E39)", [] { (void)Real::FromDouble(1e39); }, kStopRangeOverflow},
      {"FromDouble(inf)", [] { (void)Real::FromDouble(HUGE_VAL); }, kStopRangeOverflow},
      {"Exp(89)", [] { (void)Real::Exp(Real::FromInt(89)); }, kStopRangeOverflow},
      {"Trunc(2^31)", [] { (void)Text("2147483648").Trunc(); }, kStopInvalidOperation},
      {"Trunc(-2^31 - 1)", [] { (void)Text("-2147483649").Trunc(); }, kStopInvalidOperation},
      {"Trunc(1E10)", [] { (void)Text("1E10").Trunc(); }, kStopInvalidOperation},
      {"Trunc(-largest)", [&] { (void)(-largest).Trunc(); }, kStopInvalidOperation},
      {"Sqrt(-1)", [] { (void)Real::Sqrt(Real::FromInt(-1)); }, kStopInvalidOperation},
      {"Ln(0)", [] { (void)Real::Ln(Real{}); }, kStopInvalidOperation},
      {"Ln(-1)", [] { (void)Real::Ln(Real::FromInt(-1)); }, kStopInvalidOperation},
      {"FromDouble(NaN)", [] { (void)Real::FromDouble(std::nan("")); }, kStopInvalidOperation},
  };
  for (const auto& c : cases) EXPECT_EQ(StopCodeOf(c.operation), c.code) << c.what;
  // 2^85 is a quarter of the spacing at the top of the range. The exact sum lies beyond the
  // largest Real, yet it rounds back to it: overflow is judged after rounding.
  EXPECT_EQ(StopCodeOf([&] { (void)(largest + Pow2(85)); }), 0);  // below halfway: stays the largest
}

TEST(RealTrunc, TruncatesTowardZeroThenChecksTheRange) {
  // The fraction is dropped before the range is checked, so -2147483648.5 gives INT32_MIN although
  // it lies below it. Both values next to the limits need just 33 bits and reach Trunc unrounded.
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"-2147483648.5", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"2147483647.75", INT32_MAX},
      {"2.7", 2},
      {"-2.7", -2},
      {"0.999", 0},
      {"-0.999", 0},
      {"1E-30", 0},
      {"65536.5", 65536},
      {"1", 1},
      {"-1", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(c.text).Trunc(), c.expected) << c.text;
}

// --- Parse ------------------------------------------------------------------------------------------

TEST(RealParse, AcceptsEveryFormOfTheSyntax) {
  // Makes numbers whose digits and exponent are each far out of range but cancel, such as 1 with
  // 5000 zeros and E-5000. They must give 1, so the exponent cannot be judged before the digits
  // are counted.
  const std::string zeros(5000, '0');
  // Fractions such as 25E-4 are expected as a quotient of two exact integers: the division rounds
  // the same exact value once, as Parse must. With only zeros as digits, an exponent of any length
  // gives zero and not an overflow.
  const struct {
    std::string text;
    Real expected;
  } cases[] = {
      {"5.", Real::FromInt(5)},
      {"+5", Real::FromInt(5)},
      {"-5", Real::FromInt(-5)},
      {"007", Real::FromInt(7)},
      {"1e3", Real::FromInt(1000)},
      {"1E+3", Real::FromInt(1000)},
      {"25E-4", Real::FromInt(25) / Real::FromInt(10000)},
      {"2.5e-3", Real::FromInt(25) / Real::FromInt(10000)},
      {"0.0", Real{}},
      {"00.000E-5", Real{}},
      {"0E99999999999999999999", Real{}},
      {"1E00000000000000000000000005", Real::FromInt(100000)},
      {"31415926535897932384626E-22", Text("3.14159265359")},  // pi again, through the long path
      {"1.5" + zeros, Real::FromInt(3) / Real::FromInt(2)},
      {"1" + zeros + "E-5000", Real::FromInt(1)},
      {"0." + zeros + "1E5001", Real::FromInt(1)},
      {zeros + "42", Real::FromInt(42)},
      {std::string(3000, '9') + "E-3000", Real::FromInt(1)},  // 1 - 10^-3000
  };
  for (const auto& c : cases) {
    const Real::ParseResult result = Real::Parse(c.text);
    EXPECT_TRUE(result.Ok) << c.text.substr(0, 40);
    EXPECT_EQ(result.Value.ToBytes(), c.expected.ToBytes()) << c.text.substr(0, 40);
  }
}

TEST(RealParse, RejectsOtherTextAtTheFirstCharacterThatDoesNotFit) {
  // Positions count from 0. When the text ends too early the position is its length, as for "1E+"
  // with 3; "5.e3x" shows that "5.e3" alone is a number. A digit must come before the point, and
  // blanks are not skipped on either side.
  const struct {
    const char* text;
    std::size_t position;
  } cases[] = {
      {"", 0},   {"+", 1},    {"-", 1},     {".5", 0},    {"x", 0},     {" 7", 0},   {"1x", 1},
      {"7 ", 1}, {"12ab", 2}, {"1.2.3", 3}, {"1..", 2},   {"1,5", 1},   {"--1", 1},  {"1E", 2},
      {"1e", 2}, {"1E+", 3},  {"1E-x", 3},  {"1E5+3", 3}, {"1E5.0", 3}, {"1EE5", 2}, {"5.e3x", 4},
  };
  for (const auto& c : cases) {
    const Real::ParseResult result = Real::Parse(c.text);
    EXPECT_FALSE(result.Ok) << c.text;
    EXPECT_EQ(result.ErrorPos, c.position) << c.text;
    // A rejected text leaves the plain zero in Value and not the part read so far.
    EXPECT_EQ(result.Value.ToBytes(), kZero) << c.text;
  }
}

TEST(RealParse, ValuesBeyondTheRangeDoNotConvertAndTooSmallOnesAreZero) {
  // Too large means Ok is false, whereas too small is a success with zero. Changing the last digit
  // of kUnderflowTie from 5 to 4 puts the value just under the tie, so it rounds to 2^-128 -
  // 2^-168, below the range, and becomes zero. A 1 far behind kSmallestTie must still lift the
  // result by one unit, which is the 0x01 in the second byte.
  const struct {
    std::string text;
    bool ok;
    Bytes bytes;
  } cases[] = {
      {"1E39", false, kZero},
      {"-1E39", false, kZero},
      {"1.8E38", false, kZero},
      {"1E99999999999999999999999999", false, kZero},
      {"1" + std::string(300, '0'), false, kZero},
      {kOverflowTie, false, kZero},  // halfway rounds to the even 2^127, beyond the range
      {"170141183460391860479231967448702910463", true, kLargest},
      {kLargestText, true, kLargest},
      {"1E-40", true, kZero},
      {"2.9E-39", true, kZero},
      {"2.94E-39", true, {0x01, 0xE0, 0x6E, 0x18, 0x0E, 0x00}},
      {"-1E-99999999999999999999999", true, kZero},
      {kUnderflowTie, true, kSmallest},  // halfway rounds to the even 2^-128
      {kUnderflowTie + "000000001", true, kSmallest},
      {kUnderflowTie.substr(0, kUnderflowTie.size() - 1) + "4", true, kZero},
      {kSmallestTie, true, kSmallest},  // halfway, down to even
      {kSmallestTie + std::string(69, '0') + "1", true, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00}},   // 200 digits
      {kSmallestTie + std::string(500, '0') + "1", true, {0x01, 0x01, 0x00, 0x00, 0x00, 0x00}},  // 631 digits
  };
  for (const auto& c : cases) {
    const Real::ParseResult result = Real::Parse(c.text);
    EXPECT_EQ(result.Ok, c.ok) << c.text.substr(0, 40);
    EXPECT_EQ(result.Value.ToBytes(), c.bytes) << c.text.substr(0, 40);
    // These texts fit the syntax, so ErrorPos stays 0 in the rejected rows too. It cannot tell the
    // two failures apart by itself, since an empty text also gives 0.
    EXPECT_EQ(result.ErrorPos, 0u) << c.text.substr(0, 40);
  }
}

// --- Format -----------------------------------------------------------------------------------------

TEST(RealFormat, WritesSeventeenCharactersRoundedAtTheTwelfthDigit) {
  // The 17 characters are a sign or blank, one digit, the point, ten digits, E, the exponent's
  // sign and two exponent digits. A decimal tie goes away from zero, unlike the binary rounding to
  // even: 100000000005 has the digits 1.0000000000 and then 5, and is written as 1.0000000001E+11.
  const struct {
    Real value;
    const char* expected;
  } cases[] = {
      {Real{}, " 0.0000000000E+00"},
      {Text("1"), " 1.0000000000E+00"},
      {Text("-2.5"), "-2.5000000000E+00"},
      {Text("2.5"), " 2.5000000000E+00"},
      {Text("250"), " 2.5000000000E+02"},
      {Text("0.00001"), " 1.0000000000E-05"},
      {Text("0.1"), " 1.0000000000E-01"},
      {Text("3.14159265359"), " 3.1415926536E+00"},
      {Text("123456789012"), " 1.2345678901E+11"},
      {Text("100000000004"), " 1.0000000000E+11"},
      {Text("100000000005"), " 1.0000000001E+11"},   // a twelfth digit of exactly 5 rounds up
      {Text("-100000000005"), "-1.0000000001E+11"},  // in magnitude
      {Text("99999999999.5"), " 1.0000000000E+11"},  // carries into the exponent
      {Text("9.99999999995"), " 1.0000000000E+01"},  // is 9.99999999995634... in binary
      {Real::FromInt(1) / Real::FromInt(3), " 3.3333333333E-01"},
      {Real::FromInt(-2) / Real::FromInt(3), "-6.6666666667E-01"},
      {Text("1E38"), " 1.0000000000E+38"},
      {Text("1E-38"), " 1.0000000000E-38"},
      {Real::FromBytes(kLargest), " 1.7014118346E+38"},
      {Real::FromBytes(kSmallest), " 2.9387358771E-39"},
      {-Real::FromBytes(kSmallest), "-2.9387358771E-39"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.ToString(), c.expected);
    // Exactly the width of the text, with no room for a terminating null, so Format must not write
    // one; the string below is therefore built from the length.
    char out[Real::kFormattedWidth];
    c.value.Format(out);
    EXPECT_EQ(std::string(out, sizeof out), c.expected);
  }
}

TEST(RealFormat, EveryBinadeReadsBackWithinHalfAUnitOfTheEleventhDigit) {
  // The counter is an int because a byte would wrap from 0xFF to 0 and the loop would not end.
  // Exponent 0 is left out, as it means zero.
  for (int exponent = 1; exponent <= 0xFF; ++exponent) {
    // The two ends of each binade: a clear fraction is the power of two itself, a full one the
    // last value before the next power. The mask 0x7F keeps the sign bit clear.
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      const auto byte = static_cast<std::uint8_t>(exponent);
      const Real value =
          Real::FromBytes({byte, fill, fill, fill, fill, static_cast<std::uint8_t>(fill & 0x7F)});
      const std::string text = value.ToString();
      // ASSERT leaves the test here, so the indexing below does not run on a text of the wrong
      // length.
      ASSERT_EQ(text.size(), Real::kFormattedWidth);
      EXPECT_TRUE(text[1] >= '1' && text[1] <= '9') << text;
      // Parse rejects a leading blank, so the one that stands for a plus sign is cut off. The ends
      // of the range read back as well: the text of the largest Real is rounded down and that of
      // the smallest is rounded up.
      const double back = Text(text.substr(text[0] == ' ' ? 1 : 0)).ToDouble();
      // Half a unit of the eleventh digit is at most 5e-11 of the value, reached when the leading
      // digits are near 1.0. Reading back rounds to 40 bits and adds up to 2^-40, about 0.09e-11,
      // which 5.1e-11 just covers.
      EXPECT_LE(std::fabs(back - value.ToDouble()), 5.1e-11 * std::fabs(value.ToDouble())) << text;
    }
  }
}

// --- Mathematics ------------------------------------------------------------------------------------

// Within the given number of units in the 40th bit of the expected value.
void ExpectNear(Real actual, double expected, double units, const char* what) {
  // The expected value must not be zero, for which std::ilogb has no usable exponent; zero results
  // are compared by their bytes instead. For e, std::ilogb gives 1 and the unit is 2^-38. A
  // negative value works, as only its magnitude counts.
  const double unit = std::ldexp(1.0, std::ilogb(expected) - 39);
  EXPECT_LE(std::fabs(actual.ToDouble() - expected), units * unit) << what << ": " << actual.ToString();
}

TEST(RealMath, SqrtIsExactlyRounded) {
  // Halving the exponent works out evenly only for even powers. 2^-127 is 2 × 2^-128, so its root
  // has the fraction of the root of 2 and the exponent -64, stored as 0x41.
  const struct {
    Real x;
    Real root;
  } cases[] = {
      {Real{}, Real{}},
      {Text("1"), Text("1")},
      {Text("4"), Text("2")},
      {Text("9"), Text("3")},
      {Text("0.25"), Text("0.5")},
      {Text("1E10"), Text("1E5")},
      {Text("999998000001"), Text("999999")},
      {Pow2(-128), Pow2(-64)},
      {Pow2(126), Pow2(63)},
      {Text("2"), Real::FromBytes({0x81, 0xFA, 0x33, 0xF3, 0x04, 0x35})},  // 1.41421356237...
      {Pow2(-127), Real::FromBytes({0x41, 0xFA, 0x33, 0xF3, 0x04, 0x35})},
      // 1060820727934 × 2^41 = T^2 + 7 for T = 1527340646581: the root lies just above the halfway
      // point T × 2^-40, by less than its first 64 bits show, and rounds up to the odd neighbour.
      {Real::FromDouble(std::ldexp(1060820727934.0, -39)), Real::FromDouble(std::ldexp(763670323291.0, -39))},
  };
  for (const auto& c : cases) EXPECT_EQ(Real::Sqrt(c.x).ToBytes(), c.root.ToBytes()) << c.x.ToString();
}

TEST(RealMath, ExpLnAndTheCircularFunctionsKeepTheFormatsPrecision) {
  // Arguments with an exact result must give it to the last bit. Exp(-1000) is far below the range
  // and gives zero, not a stop.
  EXPECT_EQ(Real::Exp(Real{}).ToBytes(), Real::FromInt(1).ToBytes());
  EXPECT_EQ(Real::Ln(Real::FromInt(1)).ToBytes(), kZero);
  EXPECT_EQ(Real::Exp(Real::FromInt(-1000)).ToBytes(), kZero);
  EXPECT_EQ(Real::Sin(Real{}).ToBytes(), kZero);
  EXPECT_EQ(Real::Cos(Real{}).ToBytes(), Real::FromInt(1).ToBytes());
  EXPECT_EQ((Real::ArcTan(Real::FromInt(1)) * Real::FromInt(4)).ToBytes(), Text("3.14159265359").ToBytes());
  // The bound of 0.51 units is the 0.5 that correct rounding can cost plus 0.01 for the function's
  // own error.
  ExpectNear(Real::Exp(Real::FromInt(1)), 2.718281828459045, 0.51, "e");
  ExpectNear(Real::Exp(Real::FromInt(88)), 1.6516362549940018e38, 0.51, "exp 88");
  ExpectNear(Real::Ln(Real::FromInt(10)), 2.302585092994046, 0.51, "ln 10");
  ExpectNear(Real::Ln(Real::FromBytes(kLargest)), 88.02969193111214, 0.51, "ln largest");
  ExpectNear(Real::Ln(Real::Exp(Real::FromInt(5))), 5.0, 2, "ln exp 5");
  // Two units are allowed where the argument is already rounded. For the cosine, the argument near
  // 1.05 can be off by 2^-40, a whole unit of the result 0.5; times a slope of 0.87 and with the
  // final rounding that is about 1.37 units.
  ExpectNear(Real::Sin(Text("0.5235987755983")), 0.5, 2, "sin pi/6");
  ExpectNear(Real::Cos(Text("1.0471975511966")), 0.5, 2, "cos pi/3");
  ExpectNear(Real::ArcTan(Text("-1E30")), -1.5707963267948966, 0.51, "arctan -inf");
}

// Integers below 2^40 are the values FromInt keeps exactly; the compiled
// statements work such operands out as integers, which is only right if
// every operation whose exact result is again such an integer gives it.
TEST(RealIntegers, ExactIntegersAndTheirExactResults) {
  // An exclusive bound: limit - 1 is accepted and limit is refused, in either sign, even though
  // FromInt still holds a power of two of that size exactly.
  const std::int64_t limit = Real::kExactIntegerLimit;
  std::int64_t whole = 0;
  for (const std::int64_t value : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, limit - 1,
                                   -(limit - 1), std::int64_t{1} << 39, std::int64_t{INT32_MIN}}) {
    // ASSERT, because after a refusal whole could still hold the integer of the round before.
    ASSERT_TRUE(Real::FromInt(value).ToExactInteger(whole)) << value;
    EXPECT_EQ(whole, value);
  }
  EXPECT_FALSE(Real::FromInt(limit).ToExactInteger(whole));
  EXPECT_FALSE(Real::FromInt(-limit * 3).ToExactInteger(whole));
  // Refused for their fractions: 3.5 has one beside its integer part, and 1/1024 lies wholly below
  // 1.
  EXPECT_FALSE((Real::FromInt(7) / Real::FromInt(2)).ToExactInteger(whole));
  EXPECT_FALSE((Real::FromInt(1) / Real::FromInt(1024)).ToExactInteger(whole));

  // A fixed start value gives the same operands on each run, so a failure can be repeated.
  std::uint64_t state = 12345;
  const auto next = [&state](std::int64_t range) {
    // Unsigned arithmetic wraps modulo 2^64 by definition, which the generator relies on.
    state = state * 6364136223846793005u + 1442695040888963407u;
    // The low bits of such a generator repeat after short periods and are shifted out. The 44 bits
    // left are non-negative as a signed integer and exceed the widest range used. The result runs
    // from -range/2 to range/2 - 1: for 64, from -32 to 31.
    return static_cast<std::int64_t>(state >> 20) % range - range / 2;
  };
  for (int i = 0; i < 20000; ++i) {
    // Three sizes in turn, each for a different operation: the full range for sums and differences
    // near the limit, operands up to 2^20 in magnitude whose products come close to 2^40, and
    // small ones for which a division often leaves no remainder.
    const std::int64_t range = i % 3 == 0 ? limit * 2 : i % 3 == 1 ? std::int64_t{1} << 21 : 64;
    const std::int64_t a = next(range);
    const std::int64_t b = next(range);
    const Real x = Real::FromInt(a);
    const Real y = Real::FromInt(b);
    // Within the limits checked below FromInt does not round, so its bytes are the exact answer,
    // with a zero in its plain form.
    const auto same = [](Real got, std::int64_t exact) {
      return got.ToBytes() == Real::FromInt(exact).ToBytes();
    };
    // Sums past the limit may have to be rounded and are no part of the rule. The 64-bit sum
    // itself cannot overflow, as neither operand exceeds the limit in magnitude.
    if (a + b > -limit && a + b < limit) {
      EXPECT_TRUE(same(x + y, a + b)) << a << " + " << b;
    }
    if (a - b > -limit && a - b < limit) {
      EXPECT_TRUE(same(x - y, a - b)) << a << " - " << b;
    }
    std::int64_t product = 0;
    // Operands of the widest range can have a product near 2^80, and signed overflow is undefined
    // in C++. The builtin reports it, and product is looked at only if it fitted.
    if (!__builtin_mul_overflow(a, b, &product) && product > -limit && product < limit) {
      EXPECT_TRUE(same(x * y, product)) << a << " * " << b;
    }
    // The test for zero has to come first, since the remainder by zero is undefined. No limit is
    // needed here: a quotient of integers is never larger in magnitude than a.
    if (b != 0 && a % b == 0) {
      EXPECT_TRUE(same(x / y, a / b)) << a << " / " << b;
    }
  }
}

}  // namespace
}  // namespace orlamek
