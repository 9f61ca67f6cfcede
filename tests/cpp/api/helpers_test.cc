#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "api/text_helpers.h"
#include "base/symbol_texts.h"

namespace lumora2 {
namespace {

TEST(TextHelpers, EscapeSymbolKey) {
  EXPECT_EQ(EscapeSymbolKey(""), "");
  EXPECT_EQ(EscapeSymbolKey("SHFE.cu2201"), "SHFE_cu2201");
  EXPECT_EQ(EscapeSymbolKey("a@b.c"), "a_b_c");
  EXPECT_EQ(EscapeSymbolKey("LUM.main@SHFE.cu"), "LUM_main_SHFE_cu");
}

TEST(TextHelpers, ReplaceAllDoesNotRescanItsOwnOutput) {
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("abab", "ab", "b"), "bb");
  EXPECT_EQ(ReplaceAll("x", "", "y"), "x");
  EXPECT_EQ(ReplaceAll("", "a", "b"), "");
}

TEST(TextHelpers, DoubleEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(DoubleEqual(1.0, 1.0 + 5e-7));
  EXPECT_FALSE(DoubleEqual(1.0, 1.0 + 2e-6));
  EXPECT_FALSE(DoubleEqual(nan, nan));
  EXPECT_FALSE(DoubleEqual(nan, 0.0));
  EXPECT_FALSE(DoubleEqual(std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity()));
}

// Numbers in messages read as the script wrote them in Python.
TEST(TextHelpers, ShownNumberWritesAsPythonsRepr) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<double, const char*> cases[] = {
      {-1.0, "-1.0"},  {-1e9, "-1000000000.0"}, {0.1, "0.1"},          {-0.0, "-0.0"},
      {1e16, "1e+16"}, {1.5e-5, "1.5e-05"},     {1e-4, "0.0001"},      {71400.5, "71400.5"},
      {inf, "inf"},    {-inf, "-inf"},          {std::nan(""), "nan"},
  };
  for (const auto& [value, shown] : cases) EXPECT_EQ(ShownNumber(value), shown) << shown;
}

}  // namespace
}  // namespace lumora2
