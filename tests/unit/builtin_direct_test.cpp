// The double forms of the built-in functions of one REAL against their
// handlers, which are the reference: wherever a double form decides, the
// handler must succeed with the same six bytes. Operands cover every
// exponent and both signs, the ones the functions mostly see (around 1),
// results halfway in 40 bits (the squares of short significands) and the
// ends of the range. A double form must also decide nearly always on
// ordinary operands, or it would be no form at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "base/run_end.h"
#include "core/interpreter.h"
#include "expr/builtin_catalog.h"
#include "real_parts.h"

namespace orlamek {
namespace {

using testing::MakeReal;

// What the handler made of x: its result, or that it failed or stopped.
struct Handled {
  bool Succeeded = false;
  int Stop = 0;
  Real Result;
};

Handled Handle(Interpreter& in, BuiltinHandler handler, Real x) {
  void* args[1] = {&x};
  in.Slots.BuiltinArgs = args;
  in.Slots.BuiltinOk = false;
  Handled handled;
  try {
    handler(in);
  } catch (const RunEnd& end) {
    handled.Stop = end.ExitCode;
  }
  handled.Succeeded = in.Slots.BuiltinOk && handled.Stop == 0;
  handled.Result = in.Slots.RealResult;
  in.Slots.BuiltinArgs = nullptr;
  return handled;
}

class BuiltinDirect : public ::testing::Test {
 protected:
  // Checks the double form of `builtin` on x; whether it decided.
  bool Check(const Builtin& builtin, Real x) {
    double y = 0.0;
    if (!builtin.Direct(x.ToDouble(), y)) return false;
    const Handled handled = Handle(in_, builtin.Handler, x);
    EXPECT_TRUE(handled.Succeeded) << builtin.Name << "(" << x.ToString() << ") stop " << handled.Stop;
    EXPECT_EQ(Real::OfDouble(y).ToBytes(), handled.Result.ToBytes())
        << builtin.Name << "(" << x.ToString() << ")";
    EXPECT_EQ(Real::OfDouble(y).ToDouble(), y) << builtin.Name << ": not a Real";
    return true;
  }

  std::ostringstream out_;
  std::istringstream input_;
  Interpreter in_{out_, input_};
  std::mt19937_64 random_{20261226};
};

TEST_F(BuiltinDirect, AgreesWithTheHandlerWhereItDecides) {
  int forms = 0;
  for (const Builtin& builtin : BuiltinTable()) {
    if (builtin.Direct == nullptr) continue;
    ++forms;
    int ordinary = 0;
    int decided = 0;
    for (int i = 0; i < 60000; ++i) {
      const int shape = i % 4;
      int exponent = 1 + static_cast<int>(random_() % 255);                    // anywhere in the range
      if (shape == 1) exponent = 129 - 24 + static_cast<int>(random_() % 30);  // around 1
      if (shape == 3)
        exponent =
            random_() % 2 == 0 ? 1 + static_cast<int>(random_() % 4) : 252 + static_cast<int>(random_() % 4);
      std::uint64_t fraction = random_();
      if (shape == 2) fraction &= ~((std::uint64_t{1} << (39 - random_() % 20)) - 1);  // short
      const bool positive = random_() % 4 != 0;
      const bool decides = Check(builtin, MakeReal(exponent, fraction, !positive));
      if (shape == 1 && positive) {
        ++ordinary;
        if (decides) ++decided;
      }
    }
    for (const Real x :
         {Real{}, Real::FromInt(1), Real::FromInt(-1), Real::FromInt(2), Real::FromInt(-7),
          MakeReal(1, 0, false), MakeReal(255, ~std::uint64_t{0}, false), MakeReal(255, 0, true)})
      Check(builtin, x);
    EXPECT_GT(decided, ordinary * 99 / 100) << builtin.Name << " decides too seldom";
  }
  EXPECT_GE(forms, 8);
}

}  // namespace
}  // namespace orlamek
