// Micro-benchmarks of Real on the interpreter's hot paths: the four operations, the conversions from
// and to integers, decimal literals in and the 17-character form out. Operands cycle through a fixed
// table of ordinary script values, so no result is a compile-time constant.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "values/real48.h"

namespace orlamek {
namespace {

constexpr std::size_t kTableSize = 256;  // a power of two: indices wrap with a mask

// Nonzero values between about 1E-3 and 1E6, positive and negative, integral and fractional.
std::array<Real, kTableSize> Operands() {
  std::array<Real, kTableSize> values{};
  for (std::size_t i = 0; i < kTableSize; ++i) {
    const Real whole = Real::FromInt(static_cast<std::int64_t>(i * 7919 % 100000) + 1);
    const Real scale = Real::FromInt(static_cast<std::int64_t>(i % 7) * 10 + 1);
    const Real value = i % 3 == 0 ? whole : whole / scale;
    values[i] = i % 2 == 0 ? value : -value;
  }
  return values;
}

template <class Operation>
void BinaryOperation(benchmark::State& state, Operation operation) {
  const std::array<Real, kTableSize> values = Operands();
  std::size_t i = 0;
  for (auto _ : state) {
    const Real result = operation(values[i & (kTableSize - 1)], values[(i + 97) & (kTableSize - 1)]);
    benchmark::DoNotOptimize(result);
    ++i;
  }
}

void BM_RealAdd(benchmark::State& state) {
  BinaryOperation(state, [](Real a, Real b) { return a + b; });
}
void BM_RealSubtract(benchmark::State& state) {
  BinaryOperation(state, [](Real a, Real b) { return a - b; });
}
void BM_RealMultiply(benchmark::State& state) {
  BinaryOperation(state, [](Real a, Real b) { return a * b; });
}
void BM_RealDivide(benchmark::State& state) {
  BinaryOperation(state, [](Real a, Real b) { return a / b; });
}
void BM_RealDivideExact(benchmark::State& state) {  // the integer division the quotient falls back on
  BinaryOperation(state, [](Real a, Real b) { return Real::ExactQuotient(a, b); });
}

// The same operations on Reals held as doubles, as compiled expressions work them out.
template <class Operation>
void DoubleOperation(benchmark::State& state, Operation operation) {
  const std::array<Real, kTableSize> reals = Operands();
  std::array<double, kTableSize> values{};
  for (std::size_t k = 0; k < kTableSize; ++k) values[k] = reals[k].ToDouble();
  std::size_t i = 0;
  for (auto _ : state) {
    const double result = operation(values[i & (kTableSize - 1)], values[(i + 97) & (kTableSize - 1)]);
    benchmark::DoNotOptimize(result);
    ++i;
  }
}

void BM_DoubleSum(benchmark::State& state) { DoubleOperation(state, &Real::Sum); }
void BM_DoubleProduct(benchmark::State& state) { DoubleOperation(state, &Real::Product); }
void BM_DoubleQuotient(benchmark::State& state) { DoubleOperation(state, &Real::Quotient); }

// Sums whose doubles lie exactly halfway in 40 bits, as 1 + an odd multiple of 2^-40 does: the
// double path decides them from the sum's error, the exact path is the integer addition.
std::array<Real, kTableSize> HalfwayAddends() {
  std::array<Real, kTableSize> values{};
  for (std::size_t i = 0; i < kTableSize; ++i)
    values[i] = Real::FromDouble(std::ldexp(static_cast<double>(2 * i + 1), -40));
  return values;
}
void BM_HalfwaySum(benchmark::State& state) {
  const std::array<Real, kTableSize> addends = HalfwayAddends();
  std::array<double, kTableSize> values{};
  for (std::size_t k = 0; k < kTableSize; ++k) values[k] = addends[k].ToDouble();
  std::size_t i = 0;
  for (auto _ : state) {
    const double result = Real::Sum(1.0, values[i & (kTableSize - 1)]);
    benchmark::DoNotOptimize(result);
    ++i;
  }
}
void BM_HalfwaySumExact(benchmark::State& state) {
  const std::array<Real, kTableSize> addends = HalfwayAddends();
  const Real one = Real::FromInt(1);
  std::size_t i = 0;
  for (auto _ : state) {
    const Real result = one + addends[i & (kTableSize - 1)];
    benchmark::DoNotOptimize(result);
    ++i;
  }
}

void BM_RealSqrt(benchmark::State& state) {
  BinaryOperation(state, [](Real a, Real) { return Real::Sqrt(a < Real{} ? -a : a); });
}
void BM_RealSqrtExact(benchmark::State& state) {
  BinaryOperation(state, [](Real a, Real) { return Real::ExactSqrt(a < Real{} ? -a : a); });
}

void BM_RealLess(benchmark::State& state) {
  const std::array<Real, kTableSize> values = Operands();
  std::size_t i = 0;
  for (auto _ : state) {
    const bool less = values[i & (kTableSize - 1)] < values[(i + 97) & (kTableSize - 1)];
    benchmark::DoNotOptimize(less);
    ++i;
  }
}

void BM_RealFromInt(benchmark::State& state) {
  std::int32_t value = 1;
  for (auto _ : state) {
    const Real result = Real::FromInt(value);
    benchmark::DoNotOptimize(result);
    value = value * 1103515245 + 12345;  // wraps: every 32-bit value is fair
  }
}

void BM_RealTrunc(benchmark::State& state) {
  const std::array<Real, kTableSize> values = Operands();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::int32_t result = values[i & (kTableSize - 1)].Trunc();
    benchmark::DoNotOptimize(result);
    ++i;
  }
}

// Literals as scripts write them.
constexpr std::array<std::string_view, 8> kLiterals = {"1",         "42",     "3.14159", "0.001",
                                                       "12345.678", "2.5E-3", "65535",   "100"};

void BM_RealParse(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    const Real::ParseResult result = Real::Parse(kLiterals[i % kLiterals.size()]);
    benchmark::DoNotOptimize(result);
    ++i;
  }
}

// A literal of 60 significant digits: the path that handles any length exactly.
void BM_RealParseLong(benchmark::State& state) {
  for (auto _ : state) {
    const Real::ParseResult result =
        Real::Parse("3.14159265358979323846264338327950288419716939937510582097494");
    benchmark::DoNotOptimize(result);
  }
}

void BM_RealFormat(benchmark::State& state) {
  const std::array<Real, kTableSize> values = Operands();
  std::size_t i = 0;
  char out[Real::kFormattedWidth];
  for (auto _ : state) {
    values[i & (kTableSize - 1)].Format(out);
    benchmark::DoNotOptimize(out);
    ++i;
  }
}

BENCHMARK(BM_RealAdd);
BENCHMARK(BM_RealSubtract);
BENCHMARK(BM_RealMultiply);
BENCHMARK(BM_RealDivide);
BENCHMARK(BM_RealDivideExact);
BENCHMARK(BM_DoubleSum);
BENCHMARK(BM_DoubleProduct);
BENCHMARK(BM_DoubleQuotient);
BENCHMARK(BM_HalfwaySum);
BENCHMARK(BM_HalfwaySumExact);
BENCHMARK(BM_RealSqrt);
BENCHMARK(BM_RealSqrtExact);
BENCHMARK(BM_RealLess);
BENCHMARK(BM_RealFromInt);
BENCHMARK(BM_RealTrunc);
BENCHMARK(BM_RealParse);
BENCHMARK(BM_RealParseLong);
BENCHMARK(BM_RealFormat);

}  // namespace
}  // namespace orlamek
