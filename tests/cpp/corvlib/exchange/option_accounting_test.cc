#include "exchange/option_accounting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvlib::exchange {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

OptionTerms Option(bool call, double strike, double underlying, double underlying_margin) {
  OptionTerms o;
  o.call = call;
  o.strike = strike;
  o.underlying_price = underlying;
  o.underlying_margin = underlying_margin;
  return o;
}

TEST(OptionAccountingTest, IntrinsicAndOutOfTheMoneyAmounts) {
  struct Case {
    bool call;
    double strike, underlying, intrinsic, out;
  } cases[] = {
      {true, 3200, 3300, 100, 0},   // call in the money
      {true, 3200, 3100, 0, 100},   // call out of the money
      {true, 3200, 3200, 0, 0},     // at the money
      {false, 3200, 3100, 100, 0},  // put in the money
      {false, 3200, 3300, 0, 100},  // put out of the money
      {true, 3200, kNaN, 0, 0},     // underlying unknown
  };
  for (const Case& c : cases) {
    OptionTerms o = Option(c.call, c.strike, c.underlying, 0);
    EXPECT_EQ(IntrinsicValue(o, c.underlying), c.intrinsic) << c.call << " " << c.underlying;
    EXPECT_EQ(OutOfTheMoney(o, c.underlying), c.out) << c.call << " " << c.underlying;
  }
}

TEST(OptionAccountingTest, ShortMarginIsPremiumPlusTheLargerOfTheTwoUnderlyingTerms) {
  // DCE soybean meal: multiple 10, underlying margin 2560 a lot, option at 40.
  struct Case {
    bool call;
    double underlying, margin;
  } cases[] = {
      {true, 3300, 400 + 2560},         // in the money: the whole underlying margin
      {true, 3100, 400 + 2560 - 500},   // 100 out: less half of 1000
      {true, 2500, 400 + 1280},         // far out: never below half the underlying margin
      {false, 3300, 400 + 2560 - 500},  // a put out of the money the other way
      {false, 3000, 400 + 2560},
      {true, kNaN, 400 + 2560},  // underlying unknown: nothing taken off
  };
  for (const Case& c : cases) {
    OptionTerms o = Option(c.call, 3200, c.underlying, 2560);
    EXPECT_DOUBLE_EQ(ShortOptionMargin(o, 40, 10), c.margin) << c.call << " " << c.underlying;
  }
  // An unknown option price counts as no premium.
  EXPECT_DOUBLE_EQ(ShortOptionMargin(Option(true, 3200, 3300, 2560), kNaN, 10), 2560);
}

TEST(OptionAccountingTest, AMarginSetForTheOptionIsTheShortLotsMargin) {
  OptionTerms o = Option(true, 3200, 3300, 2560);
  o.set_margin = 5000;
  for (double price : {40.0, 400.0, kNaN}) EXPECT_EQ(ShortOptionMargin(o, price, 10), 5000);
}

TEST(OptionAccountingTest, ExpiryValuesLieOnTheTickGrid) {
  // 50ETF: 3.144 against a strike of 3.1 is 0.04400000000000004 in doubles.
  const double raw = IntrinsicValue(Option(true, 3.1, 3.144, 0), 3.144);
  ASSERT_NE(raw, 0.044);
  EXPECT_EQ(OnPriceTick(raw, 0.0001), 0.044);
  EXPECT_EQ(OnPriceTick(119.0000000001, 1), 119);
  EXPECT_EQ(OnPriceTick(60.2, 0.5), 60);
  EXPECT_EQ(OnPriceTick(0.3, 0.1), 0.3);
  EXPECT_EQ(OnPriceTick(7.25, 0), 7.25);  // no tick known: as it is
}

TEST(OptionAccountingTest, UnderlyingMarginFollowsTheMultiples) {
  // Same multiple: the futures lot's margin.
  EXPECT_DOUBLE_EQ(UnderlyingMarginPerOptionLot(35000, 5, 5, 70000), 35000);
  // An option lot on twice the units carries twice the margin, half on half.
  EXPECT_DOUBLE_EQ(UnderlyingMarginPerOptionLot(35000, 5, 10, 70000), 70000);
  EXPECT_DOUBLE_EQ(UnderlyingMarginPerOptionLot(3000, 10, 5, 3000), 1500);
  // A fund or index has no margin: a share of the value one option lot covers.
  EXPECT_DOUBLE_EQ(UnderlyingMarginPerOptionLot(kNaN, 1, 10000, 3.0),
                   3.0 * 10000 * kCashUnderlyingMarginRate);
  EXPECT_DOUBLE_EQ(UnderlyingMarginPerOptionLot(0, 1, 100, 4000), 4000 * 100 * 0.12);
  EXPECT_EQ(UnderlyingMarginPerOptionLot(kNaN, 1, 10000, kNaN), 0);
}

TEST(OptionAccountingTest, AmountIsPriceTimesVolumeTimesMultiple) {
  EXPECT_DOUBLE_EQ(OptionAmount(266.5, 100, 10), 266500);
  EXPECT_EQ(OptionAmount(kNaN, 3, 10), 0);
  EXPECT_DOUBLE_EQ(OptionAmount(0.0512, 2, 10000), 1024);
}

}  // namespace
}  // namespace corvlib::exchange
