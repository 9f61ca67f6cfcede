/*
 * These tests drive a simulated futures book against a fake market, starting from 10,000,000 of
 * funds. An order passes CheckInsert, which returns an empty string to accept it or a refusal
 * message, and is then booked by Accept. Match fills or cancels it against the current quote, and
 * Recompute refreshes the account figures from the market. After most steps the tests check that
 * the balance identity still holds. They also cover Settle, which rolls the trading day, along
 * with CloseExpired, Cancel, Transfer and per-unit accounts.
 */
#include "exchange/futures_book.h"

#include <gtest/gtest.h>

#include <cmath>

#include "exchange/rates.h"
#include "fake_market.h"
#include "futures_account_identity.h"

namespace corvlib::exchange {
namespace {

using testing::ExpectAccountIdentity;
using testing::FakeMarket;
using testing::Limit;
using testing::Market;

class FuturesBookTest : public ::testing::Test {
 protected:
  // Every fixture test starts from this balance; the first test confirms that all of it is
  // available before any order.
  FuturesBookTest() : book(10000000) {}

  // Both lookups use the "EXCHANGE.instrument" key, and the terms must be found. Acceptance is
  // stamped at time 1000, and the returned reference points into the book's order map. Ids come
  // out as "0", "1", … in insertion order.
  SimOrder& Insert(const OrderRequest& req) {
    InstrumentTerms terms;
    QuoteView quote;
    EXPECT_TRUE(market.Terms(req.exchange_id + "." + req.instrument_id, &terms));
    market.Quote(req.exchange_id + "." + req.instrument_id, &quote);
    EXPECT_EQ(book.CheckInsert(req, terms, quote), "");
    return book.Accept(req, terms, 1000);
  }
  // Lookup failures are ignored here, so a test can probe refused requests; Accept is never
  // called.
  std::string Refusal(const OrderRequest& req) {
    InstrumentTerms terms;
    QuoteView quote;
    market.Terms(req.exchange_id + "." + req.instrument_id, &terms);
    market.Quote(req.exchange_id + "." + req.instrument_id, &quote);
    return book.CheckInsert(req, terms, quote);
  }
  // Matching at time 2000 is followed by Recompute, so the identity is checked against refreshed
  // marks rather than figures left over from before the fill.
  MatchResult Step(const std::string& id) {
    MatchResult r = book.Match(id, market, 2000);
    book.Recompute(market);
    ExpectAccountIdentity(book.account);
    return r;
  }
  // This is unit 0's position, the unit that orders use unless they set unit_id.
  FuturePositionState& Cu() { return book.PositionOf(0, "SHFE", "cu2201"); }
  // A sell limit no bid of the test reaches.
  double Far(const std::string& symbol) {
    return market.quotes[symbol].bid_price1 + 100 * market.terms[symbol].price_tick;
  }

  FakeMarket market;
  FuturesBook book;
};

TEST_F(FuturesBookTest, OpenMarkCloseSettleKeepsTheBalanceIdentity) {
  book.Recompute(market);
  ExpectAccountIdentity(book.account);
  EXPECT_EQ(book.account.available, 10000000);

  SimOrder& buy = Insert(Limit("SHFE.cu2201", kBuy, kOpen, 2, 70010));
  EXPECT_EQ(buy.order_id, "0");
  EXPECT_EQ(buy.last_msg, "报单成功");
  book.Recompute(market);
  ExpectAccountIdentity(book.account);
  // Two lots give a frozen margin of 70000 and a commission of 10, so one lot holds 35000 margin
  // and pays 5. Available funds drop by both.
  EXPECT_EQ(book.account.frozen_margin, 70000);
  EXPECT_EQ(book.account.frozen_commission, 10);
  EXPECT_EQ(book.account.available, 10000000 - 70010);

  MatchResult fill = Step("0");
  ASSERT_TRUE(fill.trade);
  EXPECT_EQ(fill.trade->price, 70010);
  EXPECT_EQ(fill.trade->volume, 2);
  EXPECT_EQ(fill.trade->commission, 10);
  EXPECT_EQ(book.orders["0"].status, kFinished);
  EXPECT_EQ(book.orders["0"].last_msg, "全部成交");
  EXPECT_EQ(Cu().long_side.volume_today, 2);
  EXPECT_EQ(Cu().long_side.open_price, 70010);
  EXPECT_EQ(book.account.frozen_margin, 0);
  EXPECT_EQ(book.account.margin, 70000);
  // The multiple is 5 and the mark is 70000 against the 70010 open: (−10) × 2 × 5 = −100. The
  // balance loses that amount plus the 10 commission.
  EXPECT_EQ(book.account.position_profit, (70000 - 70010) * 2 * 5);
  EXPECT_EQ(book.account.balance, 10000000 - 100 - 10);

  market.SetQuote("SHFE.cu2201", 70500, 70490, 70510);
  book.Recompute(market);
  ExpectAccountIdentity(book.account);
  // With the last price at 70500 the gain is 490 per unit against the open price, giving 490 × 2 ×
  // 5 = 4900.
  EXPECT_EQ(book.account.position_profit, 490 * 2 * 5);
  EXPECT_EQ(book.account.float_profit, 490 * 2 * 5);

  double balance_before = book.account.balance;
  // Settle returns the closed day's figures. The live account restarts from the day's balance,
  // with commission reset to zero. Today's volume becomes history, and the position price moves to
  // the settlement price while the open price stays.
  FutureAccountState day = book.Settle(market);
  EXPECT_EQ(day.pre_balance, 10000000);
  EXPECT_EQ(day.balance, balance_before);
  EXPECT_EQ(day.commission, 10);
  ExpectAccountIdentity(book.account);
  EXPECT_EQ(book.account.pre_balance, balance_before);
  EXPECT_EQ(book.account.balance, balance_before);
  EXPECT_EQ(book.account.commission, 0);
  EXPECT_EQ(Cu().long_side.volume_his, 2);
  EXPECT_EQ(Cu().long_side.volume_yd, 2);
  EXPECT_EQ(Cu().long_side.volume_today, 0);
  EXPECT_EQ(Cu().long_side.position_price, 70500);
  EXPECT_EQ(Cu().long_side.open_price, 70010);

  // Next day: close one lot above the settlement price.
  market.SetQuote("SHFE.cu2201", 70600, 70600, 70610);
  Insert(Limit("SHFE.cu2201", kSell, kClose, 1, 70600));
  book.Recompute(market);
  EXPECT_EQ(Cu().long_side.volume_frozen_his, 1);
  MatchResult close = Step("1");
  ASSERT_TRUE(close.trade);
  // The close is measured against the 70500 settlement reference, not the 70010 open: (70600 −
  // 70500) × 5 = 500.
  EXPECT_EQ(book.account.close_profit, 100 * 5);
  EXPECT_EQ(Cu().long_side.close_profit, 100 * 5);
  EXPECT_EQ(Cu().long_side.volume_his, 1);
  EXPECT_EQ(Cu().long_side.volume_frozen_his, 0);
  EXPECT_EQ(book.account.commission, 5);
  // The remaining lot marks 100 × 5 = 500 above its reference. The close adds another 500, and 5
  // of commission is paid.
  EXPECT_EQ(book.account.balance, balance_before + 500 + 100 * 5 - 5);
}

TEST_F(FuturesBookTest, ShortSideProfitsWhenThePriceFalls) {
  Insert(Limit("DCE.m2201", kSell, kOpen, 3, 2999));
  Step("0");
  market.SetQuote("DCE.m2201", 2990, 2989, 2991);
  book.Recompute(market);
  auto& m = book.PositionOf(0, "DCE", "m2201");
  EXPECT_EQ(m.short_side.volume_today, 3);
  // The short gains as the price falls: (2999 − 2990) × 3 lots × multiple 10 = 270.
  EXPECT_EQ(m.short_side.position_profit, 9 * 3 * 10);
  Insert(Limit("DCE.m2201", kBuy, kClose, 3, 2991));
  Step("1");
  EXPECT_EQ(book.account.close_profit, 8 * 3 * 10);
  EXPECT_EQ(m.short_side.Volume(), 0);
  // A flat side reports NaN as its open price, not zero.
  EXPECT_TRUE(std::isnan(m.short_side.open_price));
  EXPECT_EQ(book.account.margin, 0);
}

TEST_F(FuturesBookTest, CloseTodayRulesPerExchange) {
  // One lot of history and one of today on both exchanges.
  for (const char* symbol : {"SHFE.cu2201", "DCE.m2201"}) {
    auto ask = market.quotes[symbol].ask_price1;
    Step(Insert(Limit(symbol, kBuy, kOpen, 1, ask)).order_id);
  }
  // Settling between the two buy rounds leaves each exchange with one history lot and one lot of
  // today.
  book.Settle(market);
  for (const char* symbol : {"SHFE.cu2201", "DCE.m2201"}) {
    auto ask = market.quotes[symbol].ask_price1;
    Step(Insert(Limit(symbol, kBuy, kOpen, 1, ask)).order_id);
  }
  struct Case {
    const char* symbol;
    int32_t offset;
    int32_t volume;
    bool accepted;
  } cases[] = {
      {"SHFE.cu2201", kClose, 2, false},       // history only
      {"SHFE.cu2201", kCloseToday, 2, false},  // today only
      {"SHFE.cu2201", kClose, 1, true},       {"SHFE.cu2201", kCloseToday, 1, true},
      {"DCE.m2201", kClose, 2, true},  // history first, then today
      {"DCE.m2201", kClose, 3, false},
  };
  // SHFE closes only from the pool its offset names, one lot per pool. DCE CLOSE draws on both
  // pools, so two lots pass and three are refused.
  for (const Case& c : cases) {
    double bid = market.quotes[c.symbol].bid_price1;
    std::string msg = Refusal(Limit(c.symbol, kSell, c.offset, c.volume, bid));
    EXPECT_EQ(msg.empty(), c.accepted) << c.symbol << " " << c.offset << " " << c.volume;
    if (!c.accepted) {
      EXPECT_EQ(msg, "可平仓手数不足");
    }
  }

  // SHFE: CLOSE takes the history lot, CLOSETODAY the today lot.
  Insert(Limit("SHFE.cu2201", kSell, kClose, 1, 69990));
  EXPECT_EQ(Cu().long_side.volume_frozen_his, 1);
  EXPECT_EQ(Refusal(Limit("SHFE.cu2201", kSell, kClose, 1, 69990)), "可平仓手数不足");
  Insert(Limit("SHFE.cu2201", kSell, kCloseToday, 1, 69990));
  EXPECT_EQ(Cu().long_side.volume_frozen_today, 1);
  // Each alive order is stepped, and both SHFE closes fill at 69990.
  for (auto& id : book.AliveOrderIds()) Step(id);
  EXPECT_EQ(Cu().long_side.Volume(), 0);
  EXPECT_EQ(book.trades.back().offset, kCloseToday);

  // DCE: CLOSE of two lots takes the history lot first, then today's.
  auto& m = book.PositionOf(0, "DCE", "m2201");
  SimOrder& close = Insert(Limit("DCE.m2201", kSell, kClose, 2, 2999));
  // This DCE close freezes one lot from each pool, history first.
  EXPECT_EQ(close.frozen_his, 1);
  EXPECT_EQ(close.frozen_today, 1);
  Step(close.order_id);
  EXPECT_EQ(m.long_side.Volume(), 0);
}

// Each close holds back only lots no other alive close holds, and holds no
// money: a close pays its commission when it fills.
TEST_F(FuturesBookTest, RestingClosesFreezeFreeLotsAndNoCommission) {
  for (const char* symbol : {"SHFE.cu2201", "DCE.m2201"}) {
    Step(Insert(Limit(symbol, kBuy, kOpen, 1, market.quotes[symbol].ask_price1)).order_id);
  }
  book.Settle(market);
  for (const char* symbol : {"SHFE.cu2201", "DCE.m2201"}) {
    Step(Insert(Limit(symbol, kBuy, kOpen, 1, market.quotes[symbol].ask_price1)).order_id);
  }
  book.Recompute(market);
  // This is captured after the opens so the final check shows that resting closes moved no money.
  const double available = book.account.available;

  // Far above the bid: they rest.
  struct Case {
    const char* symbol;
    int32_t offset;
    int32_t frozen_his, frozen_today;
  } cases[] = {
      {"DCE.m2201", kClose, 1, 0},  // yesterday's lot first
      {"DCE.m2201", kClose, 0, 1},  // then today's, the other being held
      {"SHFE.cu2201", kCloseToday, 0, 1},
      {"SHFE.cu2201", kClose, 1, 0},
  };
  // Each close sits 100 ticks above the bid and does not fill. It records which pool it froze from
  // while taking no commission.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " offset " + std::to_string(c.offset));
    SimOrder& close = Insert(Limit(c.symbol, kSell, c.offset, 1, Far(c.symbol)));
    EXPECT_EQ(close.frozen_his, c.frozen_his);
    EXPECT_EQ(close.frozen_today, c.frozen_today);
    EXPECT_EQ(close.frozen_commission, 0);
    EXPECT_FALSE(Step(close.order_id).trade);
  }
  // Both sides end with every lot frozen, one history lot and one of today.
  for (FutureSide* side : {&Cu().long_side, &book.PositionOf(0, "DCE", "m2201").long_side}) {
    EXPECT_EQ(side->volume_frozen_his, 1);
    EXPECT_EQ(side->volume_frozen_today, 1);
  }
  // Every lot is held: another close of either kind is refused.
  for (int32_t offset : {kClose, kCloseToday}) {
    EXPECT_EQ(Refusal(Limit("SHFE.cu2201", kSell, offset, 1, Far("SHFE.cu2201"))),
              "可平仓手数不足");
  }
  EXPECT_EQ(Refusal(Limit("DCE.m2201", kSell, kClose, 1, Far("DCE.m2201"))), "可平仓手数不足");
  EXPECT_EQ(book.account.frozen_commission, 0);
  EXPECT_EQ(book.account.frozen_margin, 0);
  EXPECT_EQ(book.account.available, available);
}

// An open that costs exactly what is available is taken and fills.
TEST(FuturesBookFunds, AnOpenCostingExactlyTheAvailableFundsFills) {
  FakeMarket market;
  // One lot of DCE.m2201: 3000 margin and 1.5 commission.
  FuturesBook book(3001.5);
  book.Recompute(market);
  const OrderRequest buy = Limit("DCE.m2201", kBuy, kOpen, 1, 3001);
  InstrumentTerms terms;
  QuoteView quote;
  ASSERT_TRUE(market.Terms("DCE.m2201", &terms));
  ASSERT_TRUE(market.Quote("DCE.m2201", &quote));
  ASSERT_EQ(book.CheckInsert(buy, terms, quote), "");
  SimOrder& order = book.Accept(buy, terms, 1000);
  book.Recompute(market);
  // Margin and commission use up the balance exactly, leaving nothing available.
  EXPECT_EQ(book.account.available, 0);
  ASSERT_TRUE(book.Match(order.order_id, market, 2000).trade);
  EXPECT_EQ(book.PositionOf(0, "DCE", "m2201").long_side.volume_today, 1);
  // A cent more than there is: refused.
  FuturesBook poorer(3001.49);
  poorer.Recompute(market);
  EXPECT_EQ(poorer.CheckInsert(buy, terms, quote), "可用资金不足");
}

// Each request is checked alone against the fixture's fresh book. An empty expected message means
// the request is accepted.
TEST_F(FuturesBookTest, InsertChecks) {
  struct Case {
    OrderRequest req;
    const char* message;
  } cases[] = {
      {Limit("SHFE.cu2201", kBuy, kOpen, 501, 70000), "下单数量 501 超过单笔最大下单量 500"},
      {Market("DCE.m2201", kBuy, kOpen, 101), "下单数量 101 超过单笔最大下单量 100"},
      {Limit("SHFE.cu2201", kBuy, kOpen, 1, 70005), "委托价格不是最小变动价位的整数倍"},
      {Limit("SHFE.cu2201", kBuy, kOpen, 1, 75010), "委托价格高于涨停板价格"},
      {Limit("SHFE.cu2201", kBuy, kOpen, 1, 64990), "委托价格低于跌停板价格"},
      {Limit("SHFE.cu2201", kBuy, kOpen, 300, 70000), "可用资金不足"},
      {Limit("SHFE.cu2201", kSell, kClose, 1, 70000), "可平仓手数不足"},
      {Limit("SHFE.cu2201", kSell, kCloseToday, 1, 70000), "可平仓手数不足"},
      {Limit("SHFE.cu2201", kBuy, kOpen, 0, 70000), "下单数量必须大于 0"},
      {Limit("DCE.m2201", kBuy, kOpen, 1, 3000.5), "委托价格不是最小变动价位的整数倍"},
      {Limit("DCE.m2201", kBuy, kOpen, 1, NAN), "委托价格非法"},
      {Limit("DCE.m2201", kBuy, kOpen, 100, 3000), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Refusal(c.req), c.message) << c.req.instrument_id << " " << c.req.volume;
  }

  // NaN bid and ask leave a market order no opposite price to trade at, so it is refused on
  // insert.
  market.SetQuote("DCE.m2201", 3000, NAN, NAN);
  EXPECT_EQ(Refusal(Market("DCE.m2201", kBuy, kOpen, 1)), "市价单无对手价");
  // Expired terms refuse even a limit order at a valid price.
  market.terms["DCE.m2201"].expired = true;
  EXPECT_EQ(Refusal(Limit("DCE.m2201", kBuy, kOpen, 1, 3000)), "合约 DCE.m2201 已到期, 不能下单");
}

TEST_F(FuturesBookTest, FillPricesAndMarketOrders) {
  // Marketable on its first match: the opposite best price.
  Insert(Limit("DCE.m2201", kBuy, kOpen, 1, 3010));
  // A limit that is marketable on its first match fills at the ask of 3001, not at its 3010 limit.
  EXPECT_EQ(Step("0").trade->price, 3001);
  // Resting, then the market comes to it: its own limit.
  Insert(Limit("DCE.m2201", kBuy, kOpen, 1, 2995));
  EXPECT_FALSE(Step("1").trade);
  market.SetQuote("DCE.m2201", 2990, 2989, 2991);
  // An order that rested fills at its own 2995 limit once the ask falls below it.
  EXPECT_EQ(Step("1").trade->price, 2995);
  // A market order without an opposite price at its first match is cancelled.
  Insert(Market("DCE.m2201", kBuy, kOpen, 1));
  market.SetQuote("DCE.m2201", 2990, 2989, NAN);
  // The market order passed insert, but the ask is NaN at its first match, so it is cancelled and
  // its frozen margin is released.
  MatchResult r = Step("2");
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(book.orders["2"].status, kFinished);
  EXPECT_EQ(book.orders["2"].last_msg, "已撤单: 市价单未成交");
  EXPECT_EQ(book.account.frozen_margin, 0);
  // A market SELL trades at the bid.
  Insert(Market("DCE.m2201", kSell, kClose, 2));
  // This sells the two lots bought above, at the bid.
  EXPECT_EQ(Step("3").trade->price, 2989);
}

TEST_F(FuturesBookTest, CancelAliveFinishedAndUnknown) {
  Insert(Limit("DCE.m2201", kBuy, kOpen, 2, 2900));
  // Accept freezes margin at once, here 2 lots × 3000, before any Recompute.
  EXPECT_EQ(book.account.frozen_margin, 6000);
  EXPECT_EQ(book.Cancel("0", "已撤单"), "");
  EXPECT_EQ(book.orders["0"].status, kFinished);
  EXPECT_EQ(book.orders["0"].last_msg, "已撤单");
  book.Recompute(market);
  EXPECT_EQ(book.account.frozen_margin, 0);
  EXPECT_EQ(book.account.available, 10000000);
  // Cancel returns an empty string on success and a message for finished orders, unknown ids or
  // empty ids.
  EXPECT_EQ(book.Cancel("0", "已撤单"), "委托单已完成, 不能撤单");
  EXPECT_EQ(book.Cancel("42", "已撤单"), "委托单不存在");
  EXPECT_EQ(book.Cancel("", "已撤单"), "委托单不存在");

  // A cancelled close gives its frozen volume back.
  Step(Insert(Limit("DCE.m2201", kBuy, kOpen, 1, 3001)).order_id);
  Insert(Limit("DCE.m2201", kSell, kClose, 1, 3100));
  auto& m = book.PositionOf(0, "DCE", "m2201");
  EXPECT_EQ(m.long_side.volume_frozen_today, 1);
  // Order "2" is the close, since "0" was cancelled and "1" filled the open. Cancelling it
  // releases the today volume it had frozen.
  EXPECT_EQ(book.Cancel("2", "已撤单"), "");
  EXPECT_EQ(m.long_side.volume_frozen_today, 0);
}

TEST_F(FuturesBookTest, SettlementCancelsRestingOrders) {
  Insert(Limit("DCE.m2201", kBuy, kOpen, 1, 2900));
  // Settlement finishes the resting open and releases its frozen margin.
  book.Settle(market);
  EXPECT_EQ(book.orders["0"].status, kFinished);
  EXPECT_EQ(book.orders["0"].last_msg, "收盘撤单");
  EXPECT_EQ(book.account.frozen_margin, 0);
}

TEST_F(FuturesBookTest, TransfersBeforeTheFirstTradeMoveTheOpeningState) {
  // The second argument is true for a deposit. This withdrawal happens before any trade, so it
  // lowers the opening figures and is not recorded as a withdrawal.
  EXPECT_EQ(book.Transfer(2000000, false), "");
  book.Recompute(market);
  EXPECT_EQ(book.account.pre_balance, 8000000);
  EXPECT_EQ(book.account.balance, 8000000);
  EXPECT_EQ(book.account.withdraw, 0);

  Step(Insert(Limit("DCE.m2201", kBuy, kOpen, 1, 3001)).order_id);
  // After a trade a deposit is recorded as such, and pre_balance no longer moves.
  EXPECT_EQ(book.Transfer(1000, true), "");
  book.Recompute(market);
  ExpectAccountIdentity(book.account);
  EXPECT_EQ(book.account.deposit, 1000);
  EXPECT_EQ(book.account.pre_balance, 8000000);
  EXPECT_EQ(book.Transfer(1e12, false), "可用资金不足");
  EXPECT_EQ(book.Transfer(-1, true), "转账金额非法");
}

TEST_F(FuturesBookTest, ExpiredContractsCloseWholeAtTheSettlementPrice) {
  // History and today's lots on both exchanges, one history lot frozen by a
  // resting close order; only cu expires by the settlement.
  for (const char* symbol : {"SHFE.cu2201", "DCE.m2201"}) {
    Step(Insert(Limit(symbol, kBuy, kOpen, 2, market.quotes[symbol].ask_price1)).order_id);
  }
  book.Settle(market);
  for (const char* symbol : {"SHFE.cu2201", "DCE.m2201"}) {
    Step(Insert(Limit(symbol, kBuy, kOpen, 1, market.quotes[symbol].ask_price1)).order_id);
  }
  // This resting close freezes one of cu's two history lots; expiry must still close that lot.
  SimOrder& resting = Insert(Limit("SHFE.cu2201", kSell, kClose, 1, 74000));
  const std::string resting_id = resting.order_id;
  // At time 6000 only cu has passed its expiry time (5000); m expires at 9000.
  market.terms["SHFE.cu2201"].expire_datetime = 5000;
  market.terms["DCE.m2201"].expire_datetime = 9000;
  market.quotes["SHFE.cu2201"].settlement = 70500;
  const double commission_before = book.account.commission;

  std::vector<ExpiryClose> closed = book.CloseExpired(market, 6000);
  ASSERT_EQ(closed.size(), 1u);
  const SimTrade& trade = closed[0].trade;
  EXPECT_EQ(closed[0].symbol, "SHFE.cu2201");
  // All three cu lots (two history, one today) close in one sell trade at the 70500 settlement
  // price, including the lot held by the resting order.
  EXPECT_EQ((std::vector<int32_t>{trade.direction, trade.offset, trade.volume}),
            (std::vector<int32_t>{kSell, kClose, 3}));
  EXPECT_EQ(trade.price, 70500);
  EXPECT_EQ(trade.trade_date_time, 6000);
  EXPECT_EQ(book.orders[resting_id].status, kFinished);
  EXPECT_EQ(book.orders[trade.order_id].last_msg, "合约到期, 按结算价平仓");
  const FutureSide& cu = Cu().long_side;
  EXPECT_EQ((std::vector<int32_t>{cu.volume_his, cu.volume_today, cu.volume_frozen_his,
                                  cu.volume_frozen_today}),
            (std::vector<int32_t>{0, 0, 0, 0}));
  // The expiry close pays the usual 5 per lot for its three lots.
  EXPECT_EQ(book.account.commission, commission_before + 3 * 5);
  EXPECT_EQ(book.PositionOf(0, "DCE", "m2201").long_side.Volume(), 3);
  book.Recompute(market);
  ExpectAccountIdentity(book.account);
  EXPECT_EQ(book.account.margin, 3 * 3000);
  // Cu is flat and m has not expired, so a later call finds nothing to close.
  EXPECT_TRUE(book.CloseExpired(market, 7000).empty());  // nothing left to close
}

TEST_F(FuturesBookTest, UnitAccountHoldsOnlyTheUnitsOwnResult) {
  OrderRequest a = Limit("DCE.m2201", kBuy, kOpen, 1, 3001);
  a.unit_id = 1;
  OrderRequest b = Limit("DCE.m2201", kBuy, kOpen, 2, 3001);
  b.unit_id = 2;
  Step(Insert(a).order_id);
  Step(Insert(b).order_id);
  EXPECT_EQ(book.PositionOf(1, "DCE", "m2201").long_side.Volume(), 1);
  EXPECT_EQ(book.PositionOf(2, "DCE", "m2201").long_side.Volume(), 2);
  // Margin and commission belong to the unit alone. Available funds are shared with the whole
  // book, while the book's margin is the sum over units.
  FutureAccountState u1 = book.UnitAccount(1);
  EXPECT_EQ(u1.margin, 3000);
  EXPECT_EQ(u1.commission, 1.5);
  ExpectAccountIdentity(u1);
  EXPECT_EQ(u1.available, book.account.available);
  EXPECT_EQ(book.UnitAccount(2).margin, 6000);
  EXPECT_EQ(book.account.margin, 9000);
  // A resting order freezes funds of its own unit only.
  OrderRequest resting = Limit("DCE.m2201", kBuy, kOpen, 1, 2900);
  resting.unit_id = 2;
  Insert(resting);
  book.Recompute(market);
  EXPECT_EQ(book.UnitAccount(1).frozen_margin, 0);
  EXPECT_EQ(book.UnitAccount(1).frozen_commission, 0);
  EXPECT_EQ(book.UnitAccount(2).frozen_margin, 3000);
  EXPECT_EQ(book.UnitAccount(2).frozen_commission, 1.5);
  ExpectAccountIdentity(book.UnitAccount(1));
  ExpectAccountIdentity(book.UnitAccount(2));
  // Closing is per unit: unit 1 cannot close unit 2's lots.
  OrderRequest close = Limit("DCE.m2201", kSell, kClose, 2, 2999);
  close.unit_id = 1;
  EXPECT_EQ(Refusal(close), "可平仓手数不足");
}

}  // namespace
}  // namespace corvlib::exchange

namespace corvlib::exchange {
namespace {

// RateInForce returns the record's first element. It returns the fallback when the pointer is
// null, the record is empty or the first element is NaN.
TEST(RateInForce, RecordFirstElementUnlessUnsetOrNaN) {
  std::vector<double> set{26000, kNaN}, nan{kNaN, 1}, empty;
  EXPECT_EQ(RateInForce(nullptr, 35000), 35000);
  EXPECT_EQ(RateInForce(&empty, 35000), 35000);
  EXPECT_EQ(RateInForce(&nan, 35000), 35000);
  EXPECT_EQ(RateInForce(&set, 35000), 26000);
}

}  // namespace
}  // namespace corvlib::exchange
