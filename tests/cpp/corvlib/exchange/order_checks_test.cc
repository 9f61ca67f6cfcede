// A limit price within a millionth of its value of the tick grid is the grid
// price; one further off is refused as off the grid.

#include "exchange/order_checks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvlib::exchange {
namespace {

TEST(OrderChecks, APriceWithinAMillionthOfItsValueIsTheGridPrice) {
  InstrumentTerms terms;
  terms.exchange_id = "SHFE";
  terms.instrument_id = "cu2201";
  terms.price_tick = 10;
  const struct Case {
    double price, grid;  // grid: NaN when refused
  } cases[] = {
      {53600.01, 53600},                     // 2e-7 of the price, a thousandth of a tick
      {53599.99, 53600}, {53600.05, 53600},  // 9.3e-7 of the price
      {53600.06, kNaN},                      // 1.1e-6 of the price
      {53605, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    OrderRequest req;
    req.exchange_id = terms.exchange_id;
    req.instrument_id = terms.instrument_id;
    req.volume = 1;
    req.limit_price = c.price;
    if (std::isnan(c.grid)) {
      EXPECT_EQ(GridPrice(c.price, terms.price_tick), c.price);
      EXPECT_EQ(CheckCommonOrder(req, terms, QuoteView{}), "委托价格不是最小变动价位的整数倍");
    } else {
      EXPECT_EQ(GridPrice(c.price, terms.price_tick), c.grid);
      EXPECT_EQ(CheckCommonOrder(req, terms, QuoteView{}), "");
    }
  }
}

}  // namespace
}  // namespace corvlib::exchange
