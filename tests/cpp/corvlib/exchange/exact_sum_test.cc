/*
 * Checks that ExactSum returns the sum of what was added minus what was removed, rounded once at
 * the end, whatever the order. The sum can be taken back to nothing, half-way roundings follow the
 * smaller parts, and infinities and NaN are kept apart from the finite total so that removing them
 * restores it. Each check goes through SumOf, which adds, then removes, then reads the value.
 */
#include "exchange/exact_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <vector>

namespace corvlib::exchange {
namespace {

// Adds `in`, takes `out` back out, and reads the sum.
double SumOf(const std::vector<double>& in, const std::vector<double>& out = {}) {
  // A fresh ExactSum for each call, so no case sees another's values.
  ExactSum sum;
  for (double x : in) sum.Add(x);
  for (double x : out) sum.Remove(x);
  return sum.Value();
}

// Each case is compared exactly, not within a tolerance: even one ulp of dust left by ordinary
// left-to-right addition, such as 0.1 + 0.2 - 0.1, fails the case.
TEST(ExactSum, IsTheExactSumRoundedOnce) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<double> in, out;
    double expected;
  } cases[] = {
      {"nothing", {}, {}, 0},
      {"whole amounts and halves, as frozen margins and commissions",
       {3000, 1.5, 35000, 4.5},
       {},
       35000 + 3000 + 4.5 + 1.5},
      {"one value", {0.1}, {}, 0.1},
      // 0.1 + 0.2 - 0.1 one by one leaves 0.20000000000000004.
      {"a value taken out leaves no dust", {0.1, 0.2}, {0.1}, 0.2},
      {"a small value beside a large one", {1e16, 1, 1}, {1e16}, 2},
      {"everything taken out", {0.1, 0.7, 1234.56}, {0.7, 1234.56, 0.1}, 0},
      {"ten tenths", {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1}, {}, 1},
      // 1e16 + 1 lies half-way between two doubles; the partials below it
      // decide which way it rounds, not the tie-to-even of one addition.
      {"a half-way sum pushed up by a smaller value", {1e16, 1, 1e-16}, {}, 1e16 + 2},
      {"a half-way sum pushed down by a smaller value", {-1e16, -1, -1e-16}, {}, -1e16 - 2},
      {"a half-way sum held back by a smaller value", {1e16, 1, -1e-16}, {}, 1e16},
      {"an infinity", {1, kInf}, {}, kInf},
      {"an infinity taken out again", {1, kInf, 2}, {kInf}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const double sum = SumOf(c.in, c.out);
    // setprecision(17) prints enough digits to tell two neighbouring doubles apart when the sums
    // differ.
    EXPECT_EQ(sum, c.expected) << std::setprecision(17) << sum << " != " << c.expected;
  }
  // 0.5 - 0.5 must come back as +0. EXPECT_EQ cannot see this, because -0 == 0 holds for doubles.
  EXPECT_FALSE(std::signbit(SumOf({0.5}, {0.5})));
}

// Two repeated values (3150.4 twice) also check that a duplicate is added twice and not merged.
TEST(ExactSum, OrderDoesNotMatter) {
  const std::vector<double> values = {3150.4, 0.37, 1.5, 70012.3, 0.01, 12.345, 3150.4};
  const double forward = SumOf(values);
  const double backward = SumOf({values.rbegin(), values.rend()});
  EXPECT_EQ(forward, backward);
  // Taking one out equals never having added it.
  EXPECT_EQ(SumOf(values, {70012.3}), SumOf({3150.4, 0.37, 1.5, 0.01, 12.345, 3150.4}));
}

TEST(ExactSum, NaNIsCountedApart) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(SumOf({1, nan})));
  // Taking the NaN out again leaves exactly 3, so a NaN must not mix into the finite parts.
  EXPECT_EQ(SumOf({1, nan, 2}, {nan}), 3);
  const double inf = std::numeric_limits<double>::infinity();
  // Opposite infinities give NaN, as one IEEE addition would, while one infinity beside finite
  // values stays that infinity.
  EXPECT_TRUE(std::isnan(SumOf({inf, -inf})));
  EXPECT_EQ(SumOf({-inf, 4}), -inf);
}

}  // namespace
}  // namespace corvlib::exchange
