/*
 * Checks how FuturesBook accounts for options on DCE.m2201 held in one book. A buyer freezes and
 * then pays the premium and holds the option's value, while a seller receives the premium and
 * holds margin. The tests also cover closes, refusals for lack of funds or lots, cancels, daily
 * settlement, expiry at intrinsic value, and per-unit accounts. The fixture always runs
 * CheckInsert, Accept and Recompute, or Match and Recompute, in that order, and checks the account
 * identity after each step.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "exchange/futures_book.h"
#include "exchange/option_accounting.h"
#include "fake_market.h"
#include "futures_account_identity.h"

namespace corvlib::exchange {
namespace {

using testing::ExpectAccountIdentity;
using testing::FakeMarket;
using testing::Limit;

constexpr char kCallSymbol[] = "DCE.m2201-C-3000";
constexpr char kPutSymbol[] = "DCE.m2201-P-3100";

// A book holding DCE.m2201 and options on it; the underlying is at 3000, its
// margin 3000 a lot, the options' multiple 10 and commission 1 a lot.
class OptionBookTest : public ::testing::Test {
 protected:
  // 100000 in funds. With the underlying at 3000, the call struck at 3000 is at the money and the
  // put struck at 3100 is 100 in the money.
  OptionBookTest() : book(100000) {
    market.AddOption(kCallSymbol, "DCE.m2201", true, 3000);
    market.AddOption(kPutSymbol, "DCE.m2201", false, 3100);
    market.SetQuote(kCallSymbol, 60, 59.5, 60.5);
    market.SetQuote(kPutSymbol, 150, 149.5, 150.5);
  }

  // The return values of Terms and Quote are not checked, so an unknown symbol is checked against
  // default terms and quote.
  std::string Check(const OrderRequest& req) {
    InstrumentTerms terms;
    QuoteView quote;
    const std::string symbol = req.exchange_id + "." + req.instrument_id;
    market.Terms(symbol, &terms);
    market.Quote(symbol, &quote);
    return book.CheckInsert(req, terms, quote);
  }
  // Accepted at time 1000. Recompute must come before the identity check so that the frozen
  // amounts reach balance and available. Tests copy order_id before inserting again.
  SimOrder& Insert(const OrderRequest& req) {
    EXPECT_EQ(Check(req), "");
    InstrumentTerms terms;
    QuoteView quote;
    const std::string symbol = req.exchange_id + "." + req.instrument_id;
    market.Terms(symbol, &terms);
    market.Quote(symbol, &quote);
    SimOrder& order = book.Accept(req, terms, 1000, quote);
    book.Recompute(market);
    ExpectAccountIdentity(book.account);
    return order;
  }
  // Matched at time 2000. A missed match fails the expectation but returns an empty trade, so the
  // test goes on.
  SimTrade Fill(const std::string& id) {
    MatchResult r = book.Match(id, market, 2000);
    EXPECT_TRUE(r.trade);
    book.Recompute(market);
    ExpectAccountIdentity(book.account);
    return r.trade ? *r.trade : SimTrade();
  }
  // Looks up unit 0's position, splitting the symbol at its first dot.
  FuturePositionState& Pos(const std::string& symbol) {
    const auto dot = symbol.find('.');
    return book.PositionOf(0, symbol.substr(0, dot), symbol.substr(dot + 1));
  }
  // The short margin for one lot at `price` with multiple 10. It reads terms from Terms, so the
  // underlying price used is the current one.
  double ShortLot(const char* symbol, double price) {
    InstrumentTerms terms;
    market.Terms(symbol, &terms);
    return ShortOptionMargin(terms.option_terms, price, 10);
  }

  FakeMarket market;
  FuturesBook book;
};

TEST_F(OptionBookTest, BuyerFreezesThenPaysThePremiumAndHoldsTheValue) {
  // 60.5 * 3 lots * 10 = 1815 of premium frozen and 1 * 3 = 3 of commission, with no margin, which
  // leaves 100000 - 1818 available.
  SimOrder& order = Insert(Limit(kCallSymbol, kBuy, kOpen, 3, 60.5));
  const std::string id = order.order_id;
  EXPECT_EQ(book.account.frozen_premium, 60.5 * 3 * 10);
  EXPECT_EQ(book.account.frozen_commission, 3);
  EXPECT_EQ(book.account.frozen_margin, 0);
  EXPECT_EQ(book.account.available, 100000 - 1815 - 3);

  SimTrade trade = Fill(id);
  EXPECT_EQ(trade.price, 60.5);
  const FutureAccountState& a = book.account;
  EXPECT_EQ(a.frozen_premium, 0);
  EXPECT_EQ(a.premium, -1815);
  EXPECT_EQ(a.commission, 3);
  // Valued at the last price; the balance lost only the commission and the spread.
  EXPECT_EQ(Pos(kCallSymbol).long_side.market_value, 60 * 3 * 10);
  EXPECT_EQ(a.market_value, 1800);
  EXPECT_EQ(a.balance, 100000 - 1815 + 1800 - 3);
  EXPECT_EQ(a.available, a.balance - 1800);
  EXPECT_EQ(a.margin, 0);
  EXPECT_EQ(a.position_profit, 0);
  EXPECT_EQ(a.float_profit, 0);

  // At 80 the value is 80 * 30 = 2400. The gain goes into market_value, while float and position
  // profit stay 0.
  market.SetQuote(kCallSymbol, 80, 79.5, 80.5);
  book.Recompute(market);
  ExpectAccountIdentity(book.account);
  EXPECT_EQ(a.market_value, 2400);
  EXPECT_EQ(Pos(kCallSymbol).long_side.float_profit, 0);
  EXPECT_EQ(Pos(kCallSymbol).long_side.position_profit, 0);
}

TEST_F(OptionBookTest, SellerReceivesThePremiumAndHoldsMargin) {
  // The put is 100 in the money: the whole underlying margin.
  EXPECT_DOUBLE_EQ(ShortLot(kPutSymbol, 149.5), 1495 + 3000);
  SimOrder& order = Insert(Limit(kPutSymbol, kSell, kOpen, 2, 149.5));
  const std::string id = order.order_id;
  // A selling open freezes margin for its 2 lots and freezes no premium, since it receives
  // premium.
  EXPECT_DOUBLE_EQ(book.account.frozen_margin, 2 * (1495 + 3000));
  EXPECT_EQ(book.account.frozen_premium, 0);

  Fill(id);
  const FutureAccountState& a = book.account;
  // Premium received is 149.5 * 2 * 10 = 2990. The position is valued at last 150: 3000 as a
  // liability. Margin per lot uses 150 as well: 1500 + 3000.
  EXPECT_EQ(a.premium, 2990);
  EXPECT_EQ(a.frozen_margin, 0);
  EXPECT_EQ(Pos(kPutSymbol).short_side.market_value, 3000);
  EXPECT_EQ(a.market_value, -3000);
  EXPECT_DOUBLE_EQ(a.margin, 2 * (1500 + 3000));
  EXPECT_EQ(a.balance, 100000 + 2990 - 3000 - 2);

  // The underlying rises 200: the put is 100 out of the money.
  market.SetQuote("DCE.m2201", 3200, 3199, 3201);
  // Per lot: 70 * 10 = 700 of value, plus 3000, minus half of the 100 * 10 = 1000 by which the put
  // is out of the money, which gives 3200.
  market.SetQuote(kPutSymbol, 70, 69.5, 70.5);
  book.Recompute(market);
  ExpectAccountIdentity(a);
  EXPECT_DOUBLE_EQ(a.margin, 2 * (700 + 3000 - 1000 / 2));
  EXPECT_EQ(a.market_value, -1400);
}

TEST_F(OptionBookTest, ClosingPaysOrReceivesThePremiumWithoutCloseProfit) {
  Fill(Insert(Limit(kCallSymbol, kBuy, kOpen, 2, 60.5)).order_id);
  Fill(Insert(Limit(kPutSymbol, kSell, kOpen, 2, 149.5)).order_id);
  // After both opens: -1210 for 2 calls at 60.5 plus 2990 for 2 puts, or 1780.
  const double premium = book.account.premium;

  // Closing 1 call at the bid of 59.5 brings in 595 and freezes one of today's lots while the
  // order rests.
  SimOrder& sell = Insert(Limit(kCallSymbol, kSell, kClose, 1, 59.5));
  EXPECT_EQ(Pos(kCallSymbol).long_side.volume_frozen_today, 1);
  Fill(sell.order_id);
  EXPECT_EQ(book.account.premium, premium + 595);

  // Buying back 1 put at 150.5 freezes 1505 of premium until the fill.
  SimOrder& buy = Insert(Limit(kPutSymbol, kBuy, kClose, 1, 150.5));
  EXPECT_EQ(book.account.frozen_premium, 1505);  // a closing buy holds its premium too
  Fill(buy.order_id);
  EXPECT_EQ(book.account.frozen_premium, 0);
  EXPECT_EQ(book.account.premium, premium + 595 - 1505);
  // An option close books no close profit; the gain or loss sits entirely in the premium.
  EXPECT_EQ(book.account.close_profit, 0);
  EXPECT_EQ(Pos(kCallSymbol).long_side.Volume(), 1);
  EXPECT_EQ(Pos(kPutSymbol).short_side.Volume(), 1);
  // One short put remains at last 150: margin 1500 + 3000. The market value is 600 for the call
  // less 1500 for the put.
  EXPECT_DOUBLE_EQ(book.account.margin, 1500 + 3000);
  EXPECT_EQ(book.account.market_value, 600 - 1500);
}

TEST_F(OptionBookTest, RefusedWhenAvailableCannotPayPremiumOrMargin) {
  // 100000 pays 165 calls at 60.5 (606 a lot with the commission), not 166 ...
  EXPECT_EQ(Check(Limit(kCallSymbol, kBuy, kOpen, 100, 60.5)), "");
  EXPECT_EQ(Check(Limit(kCallSymbol, kBuy, kOpen, 101, 99)), "可用资金不足");
  // ... and 22 short puts at 4496 each, not 23.
  EXPECT_EQ(Check(Limit(kPutSymbol, kSell, kOpen, 22, 149.5)), "");
  EXPECT_EQ(Check(Limit(kPutSymbol, kSell, kOpen, 23, 149.5)), "可用资金不足");
  // A market buy is priced at the ask.
  EXPECT_EQ(Check(testing::Market(kCallSymbol, kBuy, kOpen, 165)), "");
  EXPECT_EQ(Check(testing::Market(kCallSymbol, kBuy, kOpen, 166)), "可用资金不足");
}

// A closing buy pays a premium and a commission as an opening one does: it is
// refused when the funds cannot pay them and holds both while it rests.
TEST_F(OptionBookTest, ClosingBuyIsCheckedAndFrozenAsAnOpeningBuy) {
  constexpr char kCopperPut[] = "SHFE.cu2201P66000";
  market.AddOption(kCopperPut, "SHFE.cu2201", false, 66000);
  market.SetQuote(kCopperPut, 300, 299, 301);
  market.terms[kCopperPut].option_terms.set_margin = 1000;  // a copper lot's would not fit
  // Two short lots of each put, so the closing buys below have lots to close.
  Fill(Insert(Limit(kPutSymbol, kSell, kOpen, 2, 149.5)).order_id);
  Fill(Insert(Limit(kCopperPut, kSell, kOpen, 2, 299)).order_id);
  // Leaves exactly the premium and commission of buying two puts at 150.5.
  const double cost = 150.5 * 2 * 10 + 2 * 1;
  // Withdrawing all but `cost` leaves exactly 3012 available, as the next assert confirms.
  ASSERT_EQ(book.Transfer(book.account.available - cost, false), "");
  book.Recompute(market);
  ASSERT_DOUBLE_EQ(book.account.available, cost);

  struct Case {
    const char* symbol;
    int32_t offset;
    double price;
    double withdrawn;  // taken out of the funds before the check
    const char* refusal;
  };
  // At 151 the need is 3020 + 2 = 3022, over 3012. With 1 withdrawn, 3011 still pays the 3010
  // premium but not the commission as well.
  const Case cases[] = {
      {kPutSymbol, kOpen, 150.5, 0, ""},
      {kPutSymbol, kClose, 150.5, 0, ""},
      {kPutSymbol, kCloseToday, 150.5, 0, ""},
      {kPutSymbol, kOpen, 151, 0, "可用资金不足"},
      {kPutSymbol, kClose, 151, 0, "可用资金不足"},
      // The premium alone is paid, the commission is not.
      {kPutSymbol, kClose, 150.5, 1, "可用资金不足"},
      {kPutSymbol, kOpen, 150.5, 1, "可用资金不足"},
      {kCopperPut, kCloseToday, 150.5, 0, ""},
      {kCopperPut, kCloseToday, 151, 0, "可用资金不足"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " offset " + std::to_string(c.offset) + " at " +
                 std::to_string(c.price) + " less " + std::to_string(c.withdrawn));
    // Each case runs on the same funds: the book is copied before the case and restored after it.
    FuturesBook saved = book;
    if (c.withdrawn > 0) {
      ASSERT_EQ(book.Transfer(c.withdrawn, false), "");
      book.Recompute(market);
    }
    EXPECT_EQ(Check(Limit(c.symbol, kBuy, c.offset, 2, c.price)), c.refusal);
    book = saved;
  }
  // Short of lots and of funds: the lots are told first, as for a futures close.
  EXPECT_EQ(Check(Limit(kPutSymbol, kBuy, kClose, 3, 151)), "可平仓手数不足");

  // Resting, the closing buy holds its premium and commission; filled, it pays them.
  SimOrder& order = Insert(Limit(kPutSymbol, kBuy, kClose, 2, 150.5));
  // 150.5 * 2 * 10 = 3010 premium and 2 commission are frozen, which takes all 3012 available.
  EXPECT_EQ(book.account.frozen_premium, 3010);
  EXPECT_EQ(book.account.frozen_commission, 2);
  EXPECT_DOUBLE_EQ(book.account.available, 0);
  const double commission = book.account.commission;
  Fill(order.order_id);
  EXPECT_EQ(book.account.frozen_premium, 0);
  EXPECT_EQ(book.account.frozen_commission, 0);
  EXPECT_EQ(book.account.commission, commission + 2);
  EXPECT_EQ(Pos(kPutSymbol).short_side.Volume(), 0);
}

// 50 * 2 * 10 = 1000 frozen. Once cancelled, available is back to the full 100000, since nothing
// traded.
TEST_F(OptionBookTest, CancelGivesTheFrozenPremiumBack) {
  SimOrder& order = Insert(Limit(kCallSymbol, kBuy, kOpen, 2, 50));
  EXPECT_EQ(book.account.frozen_premium, 1000);
  EXPECT_EQ(book.Cancel(order.order_id, "已撤单"), "");
  book.Recompute(market);
  ExpectAccountIdentity(book.account);
  EXPECT_EQ(book.account.frozen_premium, 0);
  EXPECT_EQ(book.account.available, 100000);
}

TEST_F(OptionBookTest, SettlementStartsTheDayWithoutTheOptions) {
  Fill(Insert(Limit("DCE.m2201", kBuy, kOpen, 1, 3001)).order_id);
  Fill(Insert(Limit(kCallSymbol, kBuy, kOpen, 2, 60.5)).order_id);
  Fill(Insert(Limit(kPutSymbol, kSell, kOpen, 1, 149.5)).order_id);
  market.quotes[kCallSymbol].settlement = 62;
  market.quotes[kPutSymbol].settlement = 148;
  market.quotes["DCE.m2201"].settlement = 3002;
  // Settle returns the day's closing account and starts the book's next day.
  FutureAccountState day = book.Settle(market);
  ExpectAccountIdentity(day);
  // At settlement prices: 62 * 2 * 10 = 1240 for the calls, less 148 * 1 * 10 = 1480 for the put.
  EXPECT_EQ(day.market_value, 1240 - 1480);
  const FutureAccountState& a = book.account;
  // The new day's pre_balance leaves out the option value, and premium and commission start again
  // from 0.
  EXPECT_EQ(a.pre_balance, day.balance - day.market_value);
  EXPECT_EQ(a.premium, 0);
  EXPECT_EQ(a.commission, 0);
  ExpectAccountIdentity(a);
  // Until the next day's prices the options count at their settlement price,
  // then at their price again.
  EXPECT_EQ(a.market_value, day.market_value);
  EXPECT_EQ(a.balance, day.balance);
  // Once the settlements are cleared, the options are valued at last again: 60 * 20 = 1200 less
  // 150 * 10 = 1500.
  for (const char* symbol : {kCallSymbol, kPutSymbol, "DCE.m2201"}) {
    market.quotes[symbol].settlement = kNaN;
  }
  book.Recompute(market);
  ExpectAccountIdentity(a);
  EXPECT_EQ(a.market_value, 1200 - 1500);
  // The calls bought today count as historical lots after settlement.
  EXPECT_EQ(Pos(kCallSymbol).long_side.volume_his, 2);
  EXPECT_EQ(Pos(kCallSymbol).premium, 0);
}

TEST_F(OptionBookTest, ExpiryClosesAtTheIntrinsicValueAgainstTheUnderlying) {
  Fill(Insert(Limit(kCallSymbol, kBuy, kOpen, 2, 60.5)).order_id);
  Fill(Insert(Limit(kPutSymbol, kSell, kOpen, 1, 149.5)).order_id);
  // Expiry at 5000, before the time of 6000 passed to CloseExpired, so both options close.
  market.terms[kCallSymbol].expire_datetime = market.terms[kPutSymbol].expire_datetime = 5000;
  // The underlying settles at 3040: the call is worth 40, the put (strike
  // 3100) 60 against its seller.
  market.quotes["DCE.m2201"].settlement = 3040;
  market.quotes["DCE.m2201"].last_price = 3040;
  const double premium = book.account.premium;
  const double commission = book.account.commission;
  std::vector<ExpiryClose> closed = book.CloseExpired(market, 6000);
  ASSERT_EQ(closed.size(), 2u);
  for (const ExpiryClose& c : closed) {
    const bool call = c.symbol == kCallSymbol;
    EXPECT_EQ(c.trade.price, call ? 40 : 60);
    EXPECT_EQ(c.trade.direction, call ? kSell : kBuy);
    EXPECT_EQ(c.trade.commission, 0);
    EXPECT_EQ(c.note, call ? "期权 DCE.m2201-C-3000 已到期, 实值, 持仓 2 手按内在价值 40 平仓 "
                             "(标的 DCE.m2201 结算价 3040)"
                           : "期权 DCE.m2201-P-3100 已到期, 实值, 持仓 1 手按内在价值 60 平仓 "
                             "(标的 DCE.m2201 结算价 3040)");
    // Printed with the order: the figures reach the script's output.
    EXPECT_EQ(book.orders[c.trade.order_id].last_msg, c.note);
  }
  // The calls bring in 40 * 2 * 10 = 800 and the short put pays 60 * 1 * 10 = 600. Expiry charges
  // no commission.
  EXPECT_EQ(book.account.premium, premium + 800 - 600);
  EXPECT_EQ(book.account.commission, commission);
  book.Recompute(market);
  ExpectAccountIdentity(book.account);
  EXPECT_EQ(book.account.market_value, 0);
  EXPECT_EQ(book.account.margin, 0);
}

TEST_F(OptionBookTest, ExpiryOutOfTheMoneyLapsesAtZero) {
  Fill(Insert(Limit(kCallSymbol, kBuy, kOpen, 1, 60.5)).order_id);
  market.terms[kCallSymbol].expire_datetime = 5000;
  // At 2950 the call struck at 3000 is out of the money, so it closes at 0.
  market.quotes["DCE.m2201"].last_price = 2950;
  const double premium = book.account.premium;
  std::vector<ExpiryClose> closed = book.CloseExpired(market, 6000);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].trade.price, 0);
  EXPECT_EQ(closed[0].note,
            "期权 DCE.m2201-C-3000 已到期, 虚值, 持仓 1 手按内在价值 0 平仓 "
            "(标的 DCE.m2201 结算价 2950)");
  // A price of 0 moves no premium.
  EXPECT_EQ(book.account.premium, premium);
  book.Recompute(market);
  ExpectAccountIdentity(book.account);
  EXPECT_EQ(Pos(kCallSymbol).long_side.Volume(), 0);
}

TEST_F(OptionBookTest, ExpiryPriceLiesOnTheOptionsTickGrid) {
  // A 50ETF call: 3.144 - 3.1 is 0.04400000000000004 in doubles.
  InstrumentTerms fund = market.terms["SSE.600000"];
  fund.instrument_id = "510050";
  fund.price_tick = 0.001;
  market.terms["SSE.510050"] = fund;
  market.SetQuote("SSE.510050", 3.144, 3.143, 3.145);
  const std::string etf_call = "SSE.10003000";
  market.AddOption(etf_call, "SSE.510050", true, 3.1);
  market.terms[etf_call].volume_multiple = 10000;
  market.terms[etf_call].price_tick = 0.0001;
  market.SetQuote(etf_call, 0.05, 0.0499, 0.0501);
  Fill(Insert(Limit(etf_call, kBuy, kOpen, 1, 0.0501)).order_id);
  market.terms[etf_call].expire_datetime = 5000;
  std::vector<ExpiryClose> closed = book.CloseExpired(market, 6000);
  ASSERT_EQ(closed.size(), 1u);
  // Compared exactly with the double 0.044, so the raw difference 3.144 - 3.1 must have been
  // placed on the 0.0001 grid.
  EXPECT_EQ(closed[0].trade.price, 0.044);
  EXPECT_EQ(closed[0].note,
            "期权 SSE.10003000 已到期, 实值, 持仓 1 手按内在价值 0.044 平仓 "
            "(标的 SSE.510050 收盘价 3.144)");
}

TEST_F(OptionBookTest, UnitAccountsCountTheirOwnOptions) {
  // Unit 1 buys 2 calls and unit 2 sells 1 put. The call resting at 50 in unit 1 then freezes 1 *
  // 10 * 50 = 500.
  OrderRequest call = Limit(kCallSymbol, kBuy, kOpen, 2, 60.5);
  call.unit_id = 1;
  OrderRequest put = Limit(kPutSymbol, kSell, kOpen, 1, 149.5);
  put.unit_id = 2;
  Fill(Insert(call).order_id);
  Fill(Insert(put).order_id);
  OrderRequest rest = Limit(kCallSymbol, kBuy, kOpen, 1, 50);
  rest.unit_id = 1;
  Insert(rest);
  FutureAccountState u1 = book.UnitAccount(1), u2 = book.UnitAccount(2);
  ExpectAccountIdentity(u1);
  ExpectAccountIdentity(u2);
  // Unit 1: 60 * 20 = 1200 of value and 60.5 * 20 = 1210 paid. Unit 2: 1500 owed and 1495
  // received.
  EXPECT_EQ(u1.market_value, 1200);
  EXPECT_EQ(u1.premium, -1210);
  EXPECT_EQ(u1.frozen_premium, 500);
  EXPECT_EQ(u2.market_value, -1500);
  EXPECT_EQ(u2.premium, 1495);
  // A unit's available equals the whole account's.
  EXPECT_EQ(u1.available, book.account.available);
}

}  // namespace
}  // namespace corvlib::exchange
