// The books keep an index of alive orders so that a step never walks the
// whole history. These cases drive orders through every way they are made,
// end or arrive (fills, cancels, market orders that find no price,
// settlement, another process's commits, a takeover, a reload) and compare
// the index with a walk over every order.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "exchange/order_checks.h"
#include "exchange/paper_db.h"
#include "fake_market.h"
#include "support/temp_home.h"

namespace corvlib::exchange {
namespace {

using testing::FakeMarket;
using testing::Limit;
using testing::Market;

std::vector<std::string> FullScan(const OrderMap& orders) {
  std::vector<std::string> ids;
  for (const auto& [id, o] : orders) {
    if (o.status == kAlive) ids.push_back(id);
  }
  return ids;
}

// The index matches a full walk, and so do the funds it sums.
void ExpectIndexed(const FuturesBook& book, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(book.AliveOrderIds(), FullScan(book.orders));
  double margin = 0, commission = 0;
  for (const auto& [id, o] : book.orders) {
    if (o.status != kAlive) continue;
    margin += o.frozen_margin;
    commission += o.frozen_commission;
  }
  EXPECT_EQ(book.account.frozen_margin, margin);
  EXPECT_EQ(book.account.frozen_commission, commission);
}

void ExpectIndexed(const StockBook& book, const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(book.AliveOrderIds(), FullScan(book.orders));
}

TEST(AliveIndex, FuturesBookThroughFillsCancelsAndSettlement) {
  FakeMarket market;
  FuturesBook book(10000000);
  InstrumentTerms terms;
  market.Terms("DCE.m2201", &terms);
  auto accept = [&](const OrderRequest& r) { return book.Accept(r, terms, 1).order_id; };
  // Twelve ids, so "10" and "11" sort before "2": the index keeps map order.
  std::vector<std::string> resting;
  for (int i = 0; i < 12; ++i) {
    resting.push_back(accept(Limit("DCE.m2201", kBuy, kOpen, 1, 2990 - i)));
  }
  book.Recompute(market);
  ExpectIndexed(book, "accepted");

  const std::string fills = accept(Limit("DCE.m2201", kBuy, kOpen, 1, 3001));
  const std::string no_price = accept(Market("DCE.m2201", kBuy, kOpen, 1));
  market.SetQuote("DCE.m2201", 3000, kNaN, kNaN);
  EXPECT_TRUE(book.Match(no_price, market, 2).cancelled);
  market.SetQuote("DCE.m2201", 3000, 2999, 3001);
  EXPECT_TRUE(book.Match(fills, market, 2).trade);
  EXPECT_EQ(book.Cancel(resting[3], "已撤单"), "");
  EXPECT_EQ(book.Cancel(resting[10], "已撤单"), "");
  ExpectIndexed(book, "before the next step");
  book.Recompute(market);
  ExpectIndexed(book, "after the next step");

  // A finished order looked up again stays out of the index.
  EXPECT_FALSE(book.Match(fills, market, 3).trade);
  EXPECT_NE(book.Cancel(resting[3], "已撤单"), "");
  book.Recompute(market);
  ExpectIndexed(book, "finished orders looked up");

  book.Settle(market);
  ExpectIndexed(book, "settled");
  EXPECT_TRUE(book.AliveOrderIds().empty());
}

TEST(AliveIndex, StockBookThroughFillsCancelsAndSettlement) {
  FakeMarket market;
  StockBook book(1000000);
  QuoteView quote;
  market.Quote("SSE.600000", &quote);
  auto accept = [&](double price) {
    return book.Accept(Limit("SSE.600000", kBuy, kOpen, 100, price), quote, 1).order_id;
  };
  const std::string a = accept(9.9), b = accept(10.01), c = accept(9.8);
  EXPECT_TRUE(book.Match(b, market, 2, "20220104").trade);
  EXPECT_EQ(book.Cancel(c, "已撤单"), "");
  book.Recompute(market);
  ExpectIndexed(book, "filled and cancelled");
  EXPECT_EQ(book.AliveOrderIds(), std::vector<std::string>{a});
  book.Settle(market);
  ExpectIndexed(book, "settled");
}

// Two stores of one account, as two processes would hold it: what one
// commits arrives in the other through its catch-up, a takeover and a reload.
TEST(AliveIndex, OrdersArrivingFromAnotherProcess) {
  ::lumora2::testing::TempHome home;
  FakeMarket market;
  InstrumentTerms terms;
  market.Terms("DCE.m2201", &terms);
  const std::string path = PaperDbPath("shared");

  PaperAccount mine;
  bool stored = false;
  auto db = PaperDb::Open(path, mine, &stored);
  ASSERT_FALSE(stored);
  mine.key = "shared";
  mine.book = FuturesBook(10000000);
  std::set<std::string> changed;
  db->Begin(mine, changed);
  db->CommitAll(mine);

  PaperAccount theirs;
  auto other = PaperDb::Open(path, theirs, &stored);
  ASSERT_TRUE(stored);
  std::set<std::string> placed;
  other->Begin(theirs, changed);
  for (int i = 0; i < 11; ++i) {
    placed.insert(
        theirs.futures().Accept(Limit("DCE.m2201", kBuy, kOpen, 1, 2990 - i), terms, 1).order_id);
  }
  other->Commit(theirs, placed);

  db->Poll(mine, changed);
  ExpectIndexed(mine.futures(), "caught up");
  EXPECT_EQ(mine.futures().AliveOrderIds().size(), 11u);

  // The other process ends one order by a cancel, one by a fill.
  other->Begin(theirs, changed);
  EXPECT_EQ(theirs.futures().Cancel("3", "已撤单"), "");
  market.SetQuote("DCE.m2201", 2980, 2979, 2980);
  EXPECT_TRUE(theirs.futures().Match("10", market, 2).trade);
  theirs.futures().Recompute(market);
  other->Commit(theirs, {"3", "10"});
  db->Poll(mine, changed);
  mine.futures().Recompute(market);
  ExpectIndexed(mine.futures(), "ended elsewhere");
  EXPECT_EQ(mine.futures().AliveOrderIds().size(), 9u);

  // The other process ends; its alive orders become this one's.
  other.reset();
  db->Begin(mine, changed);
  std::vector<std::string> taken = db->TakeOver(mine);
  db->Commit(mine, std::set<std::string>(taken.begin(), taken.end()));
  EXPECT_EQ(taken, mine.futures().AliveOrderIds());
  ExpectIndexed(mine.futures(), "taken over");

  // A change that fails reads the account anew: its cancel is gone.
  db->Begin(mine, changed);
  EXPECT_EQ(mine.futures().Cancel("0", "已撤单"), "");
  db->Reload(mine);
  ExpectIndexed(mine.futures(), "reloaded");
  EXPECT_EQ(mine.futures().AliveOrderIds().size(), 9u);
}

}  // namespace
}  // namespace corvlib::exchange

namespace corvlib::exchange {
namespace {

using testing::FakeMarket;
using testing::Limit;
using testing::Market;

// What matching would act on, by a walk over every order: an alive order
// that has not met the book, or one its quote fills; in the order they were
// placed.
std::vector<std::string> WouldAct(const OrderMap& orders, const MarketAccess& market) {
  std::vector<std::string> ids;
  for (const auto& [id, o] : orders) {
    if (o.status != kAlive) continue;
    QuoteView quote;
    double price = 0;
    if (!o.matched_once || (market.Quote(o.Symbol(), &quote) && FillPrice(o, quote, &price))) {
      ids.push_back(id);
    }
  }
  std::sort(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
    return std::stoll(a) < std::stoll(b);
  });
  return ids;
}

// Resting buys and sells of two symbols at several prices, some at the same
// price, met and not yet met, under quotes that reach some of them.
TEST(AliveIndex, MatchCandidatesAreTheOrdersTheQuotesReach) {
  FakeMarket market;
  FuturesBook book(100000000);
  InstrumentTerms m, cu;
  market.Terms("DCE.m2201", &m);
  market.Terms("SHFE.cu2201", &cu);
  auto expect = [&](const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(book.orders.MatchCandidates(market), WouldAct(book.orders, market));
  };
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) {
    ids.push_back(book.Accept(Limit("DCE.m2201", kBuy, kOpen, 1, 2990 + i % 3), m, 1).order_id);
    ids.push_back(book.Accept(Limit("DCE.m2201", kSell, kOpen, 1, 3010 - i % 3), m, 1).order_id);
  }
  ids.push_back(book.Accept(Limit("SHFE.cu2201", kBuy, kOpen, 1, 69900), cu, 1).order_id);
  ids.push_back(book.Accept(Market("DCE.m2201", kSell, kOpen, 1), m, 1).order_id);
  expect("none met the book");
  // Meeting the book: every order that does not fill now rests.
  for (const std::string& id : book.orders.MatchCandidates(market)) book.Match(id, market, 2);
  expect("met");
  EXPECT_TRUE(book.orders.MatchCandidates(market).empty());

  struct Move {
    const char* what;
    const char* symbol;
    double bid, ask;
  } moves[] = {
      {"the ask reaches the highest buys", "DCE.m2201", 2991, 2992},
      {"the bid reaches every sell", "DCE.m2201", 3012, 3013},
      {"the ask reaches the copper buy", "SHFE.cu2201", 69890, 69900},
      {"no ask", "DCE.m2201", 2900, kNaN},
      {"no quote at all", "SHFE.cu2201", kNaN, kNaN},
  };
  for (const Move& move : moves) {
    market.SetQuote(move.symbol, move.bid, move.bid, move.ask);
    expect(move.what);
  }
  // A market order that meets no ask is cancelled when matching first looks.
  const std::string no_ask = book.Accept(Market("DCE.m2201", kBuy, kOpen, 1), m, 2).order_id;
  expect("a market order without a price");
  EXPECT_TRUE(book.Match(no_ask, market, 3).cancelled);
  expect("cancelled for want of a price");
  market.quotes.erase("SHFE.cu2201");
  expect("a symbol without a quote");

  market.SetQuote("DCE.m2201", 2990, 2989, 2990);
  EXPECT_EQ(book.Cancel(ids[0], "已撤单"), "");
  expect("a cancel");
  for (const std::string& id : book.orders.MatchCandidates(market)) {
    EXPECT_TRUE(book.Match(id, market, 3).trade) << id;
  }
  expect("filled");
  EXPECT_TRUE(book.orders.MatchCandidates(market).empty());

  // A copy indexes its own orders.
  FuturesBook copy = book;
  market.SetQuote("DCE.m2201", 3010, 3010, 3011);
  EXPECT_EQ(copy.orders.MatchCandidates(market), WouldAct(copy.orders, market));
  EXPECT_EQ(copy.orders.MatchCandidates(market), book.orders.MatchCandidates(market));
  EXPECT_FALSE(copy.orders.MatchCandidates(market).empty());
}

}  // namespace
}  // namespace corvlib::exchange
