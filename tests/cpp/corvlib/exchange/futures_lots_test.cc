// A futures position books its lots: closes take them oldest first from the
// kind the offset names, each against its own reference price.

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "exchange/futures_book.h"
#include "fake_market.h"
#include "futures_account_identity.h"

namespace corvlib::exchange {
namespace {

using testing::ExpectAccountIdentity;
using testing::FakeMarket;
using testing::Limit;

// What a side shows, against hand figures.
struct SideFigures {
  int32_t his;
  int32_t today;
  double open_price;
  double position_price;
  double float_profit;
  double position_profit;
  double close_profit;
};

class FuturesLotsTest : public ::testing::Test {
 protected:
  FuturesLotsTest() : book(10000000) {}

  // Fills one order at `price`: the quote stands at that price.
  SimTrade Trade(const std::string& symbol, int32_t direction, int32_t offset, int32_t volume,
                 double price) {
    market.SetQuote(symbol, price, price, price);
    InstrumentTerms terms;
    QuoteView quote;
    market.Terms(symbol, &terms);
    market.Quote(symbol, &quote);
    const OrderRequest req = Limit(symbol, direction, offset, volume, price);
    EXPECT_EQ(book.CheckInsert(req, terms, quote), "");
    const std::string id = book.Accept(req, terms, now).order_id;
    MatchResult r = book.Match(id, market, now);
    EXPECT_TRUE(r.trade);
    book.Recompute(market);
    ExpectAccountIdentity(book.account);
    return *r.trade;
  }
  void Mark(const std::string& symbol, double last) {
    market.SetQuote(symbol, last, last, last);
    book.Recompute(market);
  }
  // Settles the day at `price` and moves the clock to the next trading day.
  void Settle(const std::string& symbol, double price) {
    market.quotes[symbol].settlement = price;
    book.Settle(market);
    market.quotes[symbol].settlement = kNaN;
    now += kDay;
  }
  static void ExpectPrice(double seen, double expected) {
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(seen)) << seen;
    } else {
      EXPECT_DOUBLE_EQ(seen, expected);
    }
  }
  void Expect(const FutureSide& side, const SideFigures& f) {
    EXPECT_EQ(side.volume_his, f.his);
    EXPECT_EQ(side.volume_today, f.today);
    ExpectPrice(side.open_price, f.open_price);
    ExpectPrice(side.position_price, f.position_price);
    EXPECT_DOUBLE_EQ(side.float_profit, f.float_profit);
    EXPECT_DOUBLE_EQ(side.position_profit, f.position_profit);
    EXPECT_DOUBLE_EQ(side.close_profit, f.close_profit);
  }
  FutureSide& Long(const std::string& exchange_id, const std::string& instrument_id) {
    return book.PositionOf(0, exchange_id, instrument_id).long_side;
  }

  static constexpr int64_t kDay = 86400LL * 1000000000;
  int64_t now = 1767225600LL * 1000000000 + 10 * 3600LL * 1000000000;  // a morning
  FakeMarket market;
  FuturesBook book;
};

// SHFE, multiple 5: one lot from yesterday (opened at 70000, settled at
// 70100) and one of today at 70060, marked at 69950. CLOSETODAY takes
// today's lot, CLOSE yesterday's; the other stays with its own reference.
TEST_F(FuturesLotsTest, ShfeOffsetsTakeTheirOwnLots) {
  struct Case {
    int32_t offset;
    double close_profit;
    SideFigures left;
  };
  const Case cases[] = {
      {kCloseToday, (69950 - 70060) * 5, {1, 0, 70000, 70100, -250, -750, -550}},
      {kClose, (69950 - 70100) * 5, {0, 1, 70060, 70060, -550, -550, -750}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    book = FuturesBook(10000000);
    Trade("SHFE.cu2201", kBuy, kOpen, 1, 70000);
    Settle("SHFE.cu2201", 70100);
    Trade("SHFE.cu2201", kBuy, kOpen, 1, 70060);
    Mark("SHFE.cu2201", 69950);
    Expect(Long("SHFE", "cu2201"), {1, 1, 70030, 70080, -250 - 550, -750 - 550, 0});
    Trade("SHFE.cu2201", kSell, c.offset, 1, 69950);
    Expect(Long("SHFE", "cu2201"), c.left);
    EXPECT_DOUBLE_EQ(book.account.close_profit, c.close_profit);
    EXPECT_DOUBLE_EQ(book.account.position_profit, c.left.position_profit);
  }
}

// DCE, multiple 10: three lots opened today; a CLOSE takes the first one.
TEST_F(FuturesLotsTest, TodaysLotsCloseFirstInFirstOut) {
  Trade("DCE.m2201", kBuy, kOpen, 1, 3069);
  Trade("DCE.m2201", kBuy, kOpen, 1, 3068);
  Trade("DCE.m2201", kBuy, kOpen, 1, 3056);
  Mark("DCE.m2201", 3067);
  const double average = (3069.0 + 3068 + 3056) / 3;
  Expect(Long("DCE", "m2201"), {0, 3, average, average, -20 - 10 + 110, -20 - 10 + 110, 0});
  Trade("DCE.m2201", kSell, kClose, 1, 3067);
  Expect(Long("DCE", "m2201"), {0, 2, 3062, 3062, -10 + 110, -10 + 110, -20});
  Trade("DCE.m2201", kSell, kClose, 2, 3070);
  Expect(Long("DCE", "m2201"), {0, 0, kNaN, kNaN, 0, 0, -20 + 20 + 140});
  EXPECT_TRUE(Long("DCE", "m2201").today_lots.empty());
}

// DCE: yesterday's lots close first, then today's, each against its
// reference; a settlement moves every lot's reference to its price.
TEST_F(FuturesLotsTest, DceCloseTakesYesterdayFirstAcrossASettlement) {
  Trade("DCE.m2201", kBuy, kOpen, 2, 3000);
  Trade("DCE.m2201", kBuy, kOpen, 1, 3004);
  Settle("DCE.m2201", 3010);
  Mark("DCE.m2201", 3010);
  Expect(Long("DCE", "m2201"), {3, 0, 3001 + 1.0 / 3, 3010, 260, 0, 0});
  Trade("DCE.m2201", kBuy, kOpen, 1, 3020);
  Mark("DCE.m2201", 3030);
  Expect(Long("DCE", "m2201"), {3, 1, (3000 * 2 + 3004 + 3020) / 4.0, (3010 * 3 + 3020) / 4.0,
                                600 + 260 + 100, 600 + 100, 0});
  // Two of yesterday's three lots: both at 3000 opened, 3010 referenced.
  Trade("DCE.m2201", kSell, kClose, 2, 3030);
  Expect(Long("DCE", "m2201"), {1, 1, 3012, 3015, 260 + 100, 200 + 100, 400});
  // The last of yesterday's and today's in one close.
  Trade("DCE.m2201", kSell, kClose, 2, 3040);
  Expect(Long("DCE", "m2201"), {0, 0, kNaN, kNaN, 0, 0, 400 + 300 + 200});
}

// DCE: a resting close holds back yesterday's lots when placed, so a later
// close takes today's while yesterday's are still there. Each trade names the
// lots it took, for the history; the book keeps the trade without them.
TEST_F(FuturesLotsTest, ARestingCloseHoldsYesterdaysLotsAndTheNextCloseTakesTodays) {
  Trade("DCE.m2201", kBuy, kOpen, 4, 3000);
  Settle("DCE.m2201", 3010);
  Trade("DCE.m2201", kBuy, kOpen, 1, 3020);
  Trade("DCE.m2201", kBuy, kOpen, 1, 3025);
  InstrumentTerms terms;
  market.Terms("DCE.m2201", &terms);
  const SimOrder& resting =
      book.Accept(Limit("DCE.m2201", kSell, kClose, 3, 3100), terms, now, QuoteView());
  EXPECT_EQ((std::pair{resting.frozen_his, resting.frozen_today}), (std::pair{3, 0}));
  const SimTrade trade = Trade("DCE.m2201", kSell, kClose, 3, 3030);
  ASSERT_EQ(trade.closed_lots.size(), 3u);
  const std::pair<int32_t, double> taken[] = {{1, 3000}, {1, 3020}, {1, 3025}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(trade.closed_lots[i].volume, taken[i].first) << i;
    EXPECT_EQ(trade.closed_lots[i].open_price, taken[i].second) << i;
  }
  // Against yesterday's settlement and today's opens.
  EXPECT_DOUBLE_EQ(book.account.close_profit, (20 + 10 + 5) * 10);
  EXPECT_EQ(Long("DCE", "m2201").volume_his, 3);
  EXPECT_EQ(Long("DCE", "m2201").volume_today, 0);
  ASSERT_FALSE(book.trades.empty());
  EXPECT_TRUE(book.trades.back().closed_lots.empty());
  // An open names no lots.
  EXPECT_TRUE(Trade("DCE.m2201", kBuy, kOpen, 1, 3030).closed_lots.empty());
}

TEST_F(FuturesLotsTest, ShortLotsCloseWithTheShortSign) {
  Trade("DCE.m2201", kSell, kOpen, 1, 3000);
  Settle("DCE.m2201", 2990);
  Trade("DCE.m2201", kSell, kOpen, 1, 2980);
  Trade("DCE.m2201", kBuy, kClose, 1, 2970);
  FutureSide& short_side = book.PositionOf(0, "DCE", "m2201").short_side;
  EXPECT_DOUBLE_EQ(short_side.close_profit, (2990 - 2970) * 10);
  EXPECT_DOUBLE_EQ(short_side.position_price, 2980);
  EXPECT_DOUBLE_EQ(short_side.position_profit, (2980 - 2970) * 10);
}

// Opens of one day at one price are one lot; lots at other prices stay apart
// and a close leaves the lots it does not take as they were.
TEST_F(FuturesLotsTest, EqualOpensShareALot) {
  for (int i = 0; i < 3; ++i) Trade("DCE.m2201", kBuy, kOpen, 1, 3000);
  Trade("DCE.m2201", kBuy, kOpen, 2, 3001);
  const FutureSide& side = Long("DCE", "m2201");
  ASSERT_EQ(side.today_lots.size(), 2u);
  EXPECT_EQ(side.today_lots[0].volume, 3);
  EXPECT_EQ(side.today_lots[1].volume, 2);
  Trade("DCE.m2201", kSell, kClose, 4, 3002);
  ASSERT_EQ(side.today_lots.size(), 1u);
  EXPECT_EQ(side.today_lots[0].volume, 1);
  EXPECT_DOUBLE_EQ(side.today_lots[0].open_price, 3001);
  EXPECT_DOUBLE_EQ(side.close_profit, (3 * 2 + 1) * 10);
}

// The exchange's close of an expired contract goes through the lots too.
TEST_F(FuturesLotsTest, ExpiryClosesEveryLotAgainstItsReference) {
  Trade("SHFE.cu2201", kBuy, kOpen, 1, 70000);
  Settle("SHFE.cu2201", 70100);
  Trade("SHFE.cu2201", kBuy, kOpen, 1, 70060);
  market.terms["SHFE.cu2201"].expire_datetime = now;
  market.quotes["SHFE.cu2201"].settlement = 70200;
  const std::vector<ExpiryClose> closed = book.CloseExpired(market, now + 1);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].trade.volume, 2);
  ASSERT_EQ(closed[0].trade.closed_lots.size(), 2u);
  EXPECT_EQ(closed[0].trade.closed_lots[0].open_price, 70000);
  EXPECT_EQ(closed[0].trade.closed_lots[1].open_price, 70060);
  EXPECT_DOUBLE_EQ(book.account.close_profit, (70200 - 70100) * 5 + (70200 - 70060) * 5);
  EXPECT_TRUE(Long("SHFE", "cu2201").his_lots.empty());
  EXPECT_TRUE(Long("SHFE", "cu2201").today_lots.empty());
}

// A side stored before lots were kept closes at its stored averages.
TEST(LotsFromAverages, KeepsTheStoredFigures) {
  FutureSide side;
  side.volume_his = 2;
  side.volume_today = 1;
  side.open_price = 3001;
  side.position_price = 3005;
  LotsFromAverages(side);
  ASSERT_EQ(side.his_lots.size(), 1u);
  ASSERT_EQ(side.today_lots.size(), 1u);
  EXPECT_EQ(side.his_lots[0].volume, 2);
  EXPECT_EQ(side.today_lots[0].volume, 1);
  for (const FutureLot* lot : {&side.his_lots[0], &side.today_lots[0]}) {
    EXPECT_EQ(lot->open_price, 3001);
    EXPECT_EQ(lot->position_price, 3005);
  }
  FutureSide flat;
  LotsFromAverages(flat);
  EXPECT_TRUE(flat.his_lots.empty() && flat.today_lots.empty());
}

}  // namespace
}  // namespace corvlib::exchange
