// The arithmetic on Reals held as doubles against the exact integer arithmetic, which is the
// reference: on random operands of every exponent and both signs, on operands with short
// significands (whose results often lie exactly halfway in 40 bits), and on operands at the ends of
// the range. Results must be the same six bytes, and a stop the same stop. The sample is sized for
// the test run; ORLAMEK_REAL_SAMPLES sets another size for a longer run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/run_end.h"
#include "real_parts.h"
#include "values/real48.h"

namespace orlamek {
namespace {

std::uint64_t Samples() {
  const char* text = std::getenv("ORLAMEK_REAL_SAMPLES");
  return text != nullptr ? std::strtoull(text, nullptr, 10) : 200000;
}

using testing::MakeReal;

// What an operation gave: its six bytes, or the stop it made.
struct Outcome {
  Real::Bytes Bytes{};
  int Stop = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome OutcomeOf(const std::function<Real()>& operation) {
  try {
    return Outcome{operation().ToBytes(), 0};
  } catch (const RunEnd& end) {
    return Outcome{{}, end.ExitCode};
  }
}

std::string Show(Real x) {
  char text[64];
  std::snprintf(text, sizeof text, "%a", x.ToDouble());
  return text;
}

class Operands {
 public:
  explicit Operands(std::uint64_t seed) : Random(seed) {}

  // Every exponent and sign; a fraction that is random, short (few bits set below the top), all ones
  // or zero; now and then an exponent at an end of the range.
  Real Next() {
    const int shape = static_cast<int>(Random() % 8);
    int exponent = 1 + static_cast<int>(Random() % 255);
    if (shape == 7)
      exponent =
          Random() % 2 == 0 ? 1 + static_cast<int>(Random() % 3) : 253 + static_cast<int>(Random() % 3);
    std::uint64_t fraction = Random();
    if (shape == 1 || shape == 2) fraction &= ~((std::uint64_t{1} << (39 - Random() % 24)) - 1);
    if (shape == 3) fraction = ~std::uint64_t{0};
    if (shape == 4) fraction = 0;
    return MakeReal(exponent, fraction, Random() % 2 == 0);
  }
  // A second operand near the first in magnitude, so that sums cancel and quotients lie near 1.
  Real Near(Real x) {
    const std::uint64_t word = [&] {
      std::uint64_t w = 0;
      const Real::Bytes b = x.ToBytes();
      for (int i = 5; i >= 0; --i) w = w << 8 | b[static_cast<std::size_t>(i)];
      return w;
    }();
    const int exponent =
        std::clamp(static_cast<int>(word & 0xFF) + static_cast<int>(Random() % 5) - 2, 1, 255);
    const std::uint64_t fraction = (word >> 8) ^ (Random() & ((std::uint64_t{1} << (Random() % 40)) - 1));
    return MakeReal(exponent, fraction, Random() % 2 == 0);
  }

 private:
  std::mt19937_64 Random;
};

struct Case {
  const char* Name;
  std::function<Real(Real, Real)> Fast;
  std::function<Real(Real, Real)> Exact;
};

const Case kCases[] = {
    {"sum", [](Real a, Real b) { return Real::OfDouble(Real::Sum(a.ToDouble(), b.ToDouble())); },
     [](Real a, Real b) { return a + b; }},
    {"difference",
     [](Real a, Real b) { return Real::OfDouble(Real::Difference(a.ToDouble(), b.ToDouble())); },
     [](Real a, Real b) { return a - b; }},
    {"product", [](Real a, Real b) { return Real::OfDouble(Real::Product(a.ToDouble(), b.ToDouble())); },
     [](Real a, Real b) { return a * b; }},
    {"quotient", [](Real a, Real b) { return a / b; },
     [](Real a, Real b) { return Real::ExactQuotient(a, b); }},
    {"square root", [](Real a, Real) { return Real::Sqrt(a < Real{} ? -a : a); },
     [](Real a, Real) { return Real::ExactSqrt(a < Real{} ? -a : a); }},
};

TEST(RealAsDoubles, AgreeWithTheExactArithmeticOnRandomOperands) {
  for (const Case& c : kCases) {
    Operands operands(0x5eed + std::hash<std::string>{}(c.Name));
    int failures = 0;
    for (std::uint64_t i = 0; i < Samples() && failures < 5; ++i) {
      const Real a = operands.Next();
      const Real b = i % 3 == 0 ? operands.Near(a) : operands.Next();
      const Outcome fast = OutcomeOf([&] { return c.Fast(a, b); });
      const Outcome exact = OutcomeOf([&] { return c.Exact(a, b); });
      if (fast == exact) continue;
      ++failures;
      ADD_FAILURE() << c.Name << " of " << Show(a) << " and " << Show(b) << ": stop " << fast.Stop
                    << " against " << exact.Stop << ", bytes differ";
    }
  }
}

// Results whose doubles lie exactly halfway in 40 bits are decided from the double operation's
// error; on the halfway point, near it on either side, and at the ends of the range the doubles must
// decide as the exact arithmetic does.
TEST(RealAsDoubles, AgreeAtTiesAndAtTheEndsOfTheRange) {
  const Real one = Real::FromInt(1);
  const Real ulp = Real::FromDouble(std::ldexp(1.0, -39));  // one unit in the last place of 1
  const Real half = Real::FromDouble(std::ldexp(1.0, -40));
  const Real quarter = Real::FromDouble(std::ldexp(1.0, -42));
  const Real largest = MakeReal(255, ~std::uint64_t{0}, false);
  const Real smallest = MakeReal(1, 0, false);
  const Real odd = one + ulp;  // 1 + 2^-39: its square lies just above a tie
  const std::vector<std::pair<Real, Real>> pairs = {
      {one, half},
      {odd, half},
      {one, -half},
      {odd, -half},
      {one, quarter},
      {odd, odd},
      {odd, -odd},
      {largest, largest},
      {largest, -largest},
      {largest, one},
      {smallest, smallest},
      {smallest, -smallest},
      {smallest, half},
      {smallest, largest},
      {largest, smallest},
      {Real::FromInt(3), Real::FromInt(7)},
      {Real::FromInt(1 << 20) + one, Real::FromInt((1 << 20) + 1)},
      {Real{}, one},
      {one, Real{}},
      {Real{}, Real{}},
  };
  for (const Case& c : kCases) {
    for (const auto& [a, b] : pairs) {
      const Outcome fast = OutcomeOf([&, a = a, b = b] { return c.Fast(a, b); });
      const Outcome exact = OutcomeOf([&, a = a, b = b] { return c.Exact(a, b); });
      EXPECT_EQ(fast, exact) << c.Name << " of " << Show(a) << " and " << Show(b);
    }
  }
}

}  // namespace
}  // namespace orlamek
