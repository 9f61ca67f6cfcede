#include "exchange/stock_book.h"

#include <gtest/gtest.h>

#include "fake_market.h"

namespace corvlib::exchange {
namespace {

using testing::FakeMarket;
using testing::Limit;

class StockBookTest : public ::testing::Test {
 protected:
  StockBookTest() : book(1000000) {}

  std::string Check(int32_t direction, int32_t volume, double price) {
    market.Terms("SSE.600000", &terms);
    market.Quote("SSE.600000", &quote);
    return book.CheckInsert(Limit("SSE.600000", direction, kOpen, volume, price), terms, quote);
  }
  MatchResult Trade(int32_t direction, int32_t volume, double price) {
    EXPECT_EQ(Check(direction, volume, price), "");
    SimOrder& o = book.Accept(Limit("SSE.600000", direction, kOpen, volume, price), quote, 1);
    MatchResult r = book.Match(o.order_id, market, 2, "20220104");
    book.Recompute(market);
    return r;
  }

  FakeMarket market;
  InstrumentTerms terms;
  QuoteView quote;
  StockBook book;
};

TEST_F(StockBookTest, LotsFeesAndTPlusOne) {
  EXPECT_EQ(Check(kBuy, 150, 10.01), "委托股数必须为100的整数倍");
  EXPECT_EQ(Check(kBuy, 100000, 10.01), "可用资金不足");
  EXPECT_EQ(Check(kSell, 100, 9.99), "可卖股数不足 (持有 0 股, 可卖 0 股)");

  MatchResult buy = Trade(kBuy, 1000, 10.01);
  ASSERT_TRUE(buy.trade);
  EXPECT_EQ(buy.trade->price, 10.01);
  EXPECT_DOUBLE_EQ(buy.trade->commission, 5);  // 0.03 % of 10010 is below the minimum
  const StockPositionState& pos = book.positions["SSE.600000"];
  EXPECT_EQ(pos.volume, 1000);
  EXPECT_EQ(pos.create_date, "20220104");
  EXPECT_DOUBLE_EQ(book.account.available, 1000000 - 10010 - 5);
  EXPECT_DOUBLE_EQ(pos.cost, 10015);
  EXPECT_DOUBLE_EQ(pos.market_value, 10000);
  EXPECT_DOUBLE_EQ(book.account.asset, 1000000 - 15);

  // Bought today: not sellable before the next trading day.
  EXPECT_EQ(Check(kSell, 100, 9.99), "可卖股数不足 (当日买入的股票下一交易日才能卖出)");
  book.Settle(market);
  EXPECT_EQ(pos.volume_his, 1000);
  EXPECT_EQ(pos.buy_volume_today, 0);

  // Odd lots may be sold; sells pay stamp duty too.
  MatchResult sell = Trade(kSell, 350, 9.99);
  ASSERT_TRUE(sell.trade);
  double amount = 350 * 9.99;
  EXPECT_EQ(sell.trade->commission, 8.5);  // 5 + 3.4965 stamp duty, in whole cents
  EXPECT_EQ(pos.volume, 650);
  EXPECT_EQ(pos.Sellable(), 650);
  EXPECT_NEAR(pos.real_profit_today, amount - sell.trade->commission - 10015 * 0.35, 1e-9);
  EXPECT_EQ(Check(kSell, 651, 9.99), "可卖股数不足 (持有 650 股, 可卖 650 股)");
}

// A broker charges whole cents, half up: commission and stamp duty each.
TEST(StockFeesTest, EachFeeIsWholeCentsHalfUp) {
  struct Case {
    int32_t direction;
    double amount, fee;
  } cases[] = {
      {kBuy, 31150, 9.35},      // 9.345, whose double lies just below
      {kBuy, 3000, 5},          // the minimum
      {kBuy, 31116.6, 9.33},    // 9.33498
      {kSell, 437835, 569.19},  // 131.3505 + 437.835
      {kSell, 3496.5, 8.5},     // 5 + 3.4965
      {kSell, 43995, 57.2},     // 13.1985 + 43.995: 3,500 shares at 12.57
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StockFees::Of(c.direction, c.amount), c.fee) << c.amount;
  }
  EXPECT_EQ(Money(556048.5650000001), 556048.57);
}

// The refusal of a sell names the limit that applies: shares bought today
// (T+1), shares already in sell orders, or the shares held.
TEST_F(StockBookTest, SellRefusalNamesTheLimitThatApplies) {
  Trade(kBuy, 1000, 10.01);
  book.Settle(market);  // 1000 from yesterday
  Trade(kBuy, 200, 10.01);
  SimOrder& resting = book.Accept(Limit("SSE.600000", kSell, kOpen, 300, 20.0), quote, 1);
  ASSERT_EQ(resting.volume_left, 300);
  const std::string t_plus_one = "可卖股数不足 (当日买入的股票下一交易日才能卖出)";
  struct Case {
    int32_t volume;
    std::string refusal;
  };
  const Case cases[] = {
      {700, ""},
      {701, t_plus_one},  // 200 of the 1200 held were bought today
      {900, t_plus_one},
      {901, "可卖股数不足 (持有 1200 股, 可卖 700 股, 300 股已在卖出委托中)"},
      {5000, "可卖股数不足 (持有 1200 股, 可卖 700 股, 300 股已在卖出委托中)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Check(kSell, c.volume, 9.99), c.refusal) << c.volume;
}

// A buy is accepted when the funds pay its amount and its fee, to the cent.
TEST(StockBookFunds, ABuyNeedsItsAmountAndItsFee) {
  FakeMarket market;
  InstrumentTerms terms;
  QuoteView quote;
  market.Terms("SSE.600000", &terms);
  market.Quote("SSE.600000", &quote);
  struct Case {
    double funds;
    int32_t volume;
    std::string refusal;
  } cases[] = {
      {10000, 1000, "可用资金不足"},  // the shares' price, not their fee of 5
      {10005, 1000, ""},
      {1000000, 100000, "可用资金不足"},  // a fee of 300 above the minimum
      {1000299.99, 100000, "可用资金不足"},
      {1000300, 100000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.funds);
    StockBook book(c.funds);
    const OrderRequest buy = Limit("SSE.600000", kBuy, kOpen, c.volume, 10);
    EXPECT_EQ(book.CheckInsert(buy, terms, quote), c.refusal);
    if (!c.refusal.empty()) continue;
    book.Accept(buy, quote, 1);
    EXPECT_EQ(book.account.available, 0);
  }
}

// Today's sale proceeds buy again at once, and may be drawn only tomorrow.
TEST_F(StockBookTest, TodaysSaleProceedsAreNotDrawable) {
  Trade(kBuy, 1000, 10.01);
  book.Settle(market);
  const double before = book.account.available;
  EXPECT_EQ(book.account.drawable, before);
  ASSERT_TRUE(Trade(kSell, 350, 9.99).trade);
  EXPECT_DOUBLE_EQ(book.account.available, before + 3496.5 - 8.5);
  EXPECT_DOUBLE_EQ(book.account.drawable, before);
  book.Settle(market);
  EXPECT_DOUBLE_EQ(book.account.drawable, book.account.available);
}

// A position's day yield is against what it cost today: its value at the day's start and
// today's buys with their fees.
TEST_F(StockBookTest, TodaysYieldIsAgainstTheBuysWithTheirFees) {
  Trade(kBuy, 1000, 10.01);
  const StockPositionState& pos = book.positions["SSE.600000"];
  EXPECT_DOUBLE_EQ(pos.profit_today, 10000 - 10010 - 5);
  EXPECT_DOUBLE_EQ(pos.profit_rate_today, -15.0 / 10015);
}

TEST_F(StockBookTest, BuyFreezesFundsUntilCancelled) {
  Check(kBuy, 100, 9.5);
  SimOrder& o = book.Accept(Limit("SSE.600000", kBuy, kOpen, 100, 9.5), quote, 1);
  EXPECT_DOUBLE_EQ(book.account.buy_frozen_balance, 950);
  EXPECT_DOUBLE_EQ(book.account.available, 1000000 - 955);
  EXPECT_FALSE(book.Match(o.order_id, market, 2, "20220104").trade);
  EXPECT_EQ(book.Cancel(o.order_id, "已撤单"), "");
  EXPECT_DOUBLE_EQ(book.account.available, 1000000);
  EXPECT_EQ(book.Cancel(o.order_id, "已撤单"), "委托单已完成, 不能撤单");
}

}  // namespace
}  // namespace corvlib::exchange
