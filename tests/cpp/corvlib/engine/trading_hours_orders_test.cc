// Live mode keeping trading hours: the exchange takes an order only while the
// symbol's trading status allows one (continuous trading, or the call-auction
// minutes before a session), and an auction order waits for the open.

#include <cstdlib>
#include <optional>

#include "corvlib/future_commands.h"
#include "corvlib/records.h"
#include "corvlib/security_commands.h"
#include "engine_fixture.h"
#include "support/temp_home.h"

namespace corvlib::testing {
namespace {

constexpr const char* kFutures = "sim";
constexpr const char* kStocks = "u1-sim-securities";

// A day limit order of the futures account to buy and open one lot.
std::shared_ptr<future::InsertOrder> FuturesBuy(const std::string& symbol, double price) {
  const size_t dot = symbol.find('.');
  auto c = std::make_shared<future::InsertOrder>();
  c->user_key = kFutures;
  c->exchange_id = symbol.substr(0, dot);
  c->instrument_id = symbol.substr(dot + 1);
  c->direction = future::kBuy;
  c->offset = future::kOpen;
  c->volume = 1;
  c->price_type = future::kLimit;
  c->limit_price = price;
  c->time_condition = future::kGfd;
  return c;
}

// A limit order of the stock account to buy 100 shares.
std::shared_ptr<security::InsertOrder> StockBuy(const std::string& symbol, double price) {
  const size_t dot = symbol.find('.');
  auto c = std::make_shared<security::InsertOrder>();
  c->user_key = kStocks;
  c->exchange_id = symbol.substr(0, dot);
  c->instrument_id = symbol.substr(dot + 1);
  c->direction = security::kBuy;
  c->price_type = security::kLimit;
  c->volume = 100;
  c->limit_price = price;
  return c;
}

class TradingHoursOrders : public ::testing::Test {
 protected:
  void TearDown() override {
    if (api_) api_->Stop();
    ClearMockDateTime();
    ::unsetenv("LUMORA2_SIM_SESSIONS");
    ::unsetenv("LUMORA2_SIM_TICK_MS");
  }

  // A live API object at `at` with both kinds of account logged in, in a home
  // of its own: the cases go back and forth in time, and a paper store settled
  // after the clock is refused.
  void Start(const char* at, bool sessions) {
    if (api_) api_->Stop();
    home_.reset();
    home_.emplace();
    if (sessions) {
      ::setenv("LUMORA2_SIM_SESSIONS", "1", 1);
    } else {
      ::unsetenv("LUMORA2_SIM_SESSIONS");
    }
    ::setenv("LUMORA2_SIM_TICK_MS", "100", 1);  // short idle waits
    MockDateTime(At(at));
    LumApiOptions options;
    options.enabled = true;
    api_ = LumApi::Create(options, nullptr);
    auto login = std::make_shared<future::ReqLogin>(kFutures);
    login->backend_kind = future::kBackendLocalSim;
    ASSERT_EQ(Answered(api_, login)->result_code, 0) << login->result_message;
    auto stock_login = std::make_shared<security::ReqLogin>(kStocks);
    stock_login->backend_kind = security::kBackendSimSecurities;
    ASSERT_EQ(Answered(api_, stock_login)->result_code, 0) << stock_login->result_message;
  }

  std::shared_ptr<md::Instrument> Quote(const std::string& symbol) {
    SyncRequest(api_, Quotes({symbol}));
    return api_->GetNodeDb()->FindNode<md::Instrument>(symbol)->current.load();
  }

  // A buy at the upper limit: it fills at once whenever it may trade.
  std::shared_ptr<UserCommand> Buy(const std::string& symbol) {
    const double price = Quote(symbol)->upper_limit;
    if (symbol.rfind("SSE.", 0) == 0) return Answered(api_, StockBuy(symbol, price));
    return Answered(api_, FuturesBuy(symbol, price));
  }

  std::shared_ptr<future::Order> Order(const std::string& id) {
    auto node = api_->GetNodeDb()->FindNode<future::Order>(FutureOrderKey(kFutures, id));
    return node ? node->current.load() : nullptr;
  }

  std::optional<::lumora2::testing::TempHome> home_;
  std::shared_ptr<LumApi> api_;
};

TEST_F(TradingHoursOrders, AnOrderIsTakenOnlyWhenTheTradingStatusAllowsOne) {
  struct Case {
    const char* symbol;
    const char* at;  // China time; 2021-12-14 is a Tuesday
    bool sessions;
    const char* refusal;  // empty: accepted
  };
  const std::string closed = " 当前为非交易时段, 不能下单";
  const std::string cu = "合约 SHFE.cu2202" + closed;
  const std::string stock = "合约 SSE.600000" + closed;
  const Case cases[] = {
      {"SHFE.cu2202", "2021-12-14 10:00:00", true, ""},
      {"SHFE.cu2202", "2021-12-14 10:20:00", true, cu.c_str()},  // morning break
      {"SHFE.cu2202", "2021-12-14 12:00:00", true, cu.c_str()},  // lunch break
      {"SHFE.cu2202", "2021-12-14 15:00:00", true, cu.c_str()},  // the close
      {"SHFE.cu2202", "2021-12-14 15:52:00", true, cu.c_str()},
      {"SHFE.cu2202", "2021-12-14 08:56:00", true, cu.c_str()},  // opened by the night session
      {"SHFE.cu2202", "2021-12-14 13:27:00", true, cu.c_str()},  // no auction after lunch
      {"SHFE.cu2202", "2021-12-14 20:57:00", true, ""},          // night call auction
      {"SHFE.cu2202", "2021-12-14 21:30:00", true, ""},          // night session
      {"SHFE.cu2202", "2021-12-15 00:30:00", true, ""},
      {"SHFE.cu2202", "2021-12-15 01:30:00", true, cu.c_str()},  // after the night session
      {"SHFE.cu2202", "2021-12-18 10:00:00", true, cu.c_str()},  // Saturday
      {"DCE.m2205", "2021-12-14 23:30:00", true, "合约 DCE.m2205 当前为非交易时段, 不能下单"},
      {"SSE.600000", "2021-12-14 10:00:00", true, ""},
      {"SSE.600000", "2021-12-14 12:00:00", true, stock.c_str()},
      {"SSE.600000", "2021-12-14 09:20:00", true, ""},             // call auction
      {"SSE.600000", "2021-12-14 09:26:00", true, stock.c_str()},  // its matching
      {"SSE.600000", "2021-12-14 21:30:00", true, stock.c_str()},  // no night session
      // Trading around the clock, every hour takes orders.
      {"SHFE.cu2202", "2021-12-14 15:52:00", false, ""},
      {"SSE.600000", "2021-12-18 12:00:00", false, ""},
      // An expired contract keeps its own refusal.
      {"SHFE.cu2112", "2021-12-20 10:00:00", true, "合约 SHFE.cu2112 已到期, 不能下单"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.symbol) + " at " + c.at + (c.sessions ? "" : " around the clock"));
    Start(c.at, c.sessions);
    auto insert = Buy(c.symbol);
    if (*c.refusal == 0) {
      EXPECT_EQ(insert->result_code, 0) << insert->result_message;
      EXPECT_EQ(insert->result_message, "报单成功");
    } else {
      // Agents tell "not now" from any other refusal by its code.
      const bool closed = std::string(c.refusal).find("非交易时段") != std::string::npos;
      EXPECT_EQ(insert->result_code, closed ? kCodeNotTrading : kCodeRefused);
      EXPECT_EQ(insert->result_message, c.refusal);
    }
  }
}

TEST_F(TradingHoursOrders, AnAuctionOrderWaitsForTheOpen) {
  Start("2021-12-14 20:57:00", true);
  const double stale_ask = Quote("SHFE.cu2202")->ask_price[0];
  auto insert = std::dynamic_pointer_cast<future::InsertOrder>(Buy("SHFE.cu2202"));
  ASSERT_EQ(insert->result_code, 0) << insert->result_message;
  for (const char* at : {"2021-12-14 20:57:00", "2021-12-14 20:59:59"}) {
    MockDateTime(At(at));
    for (int i = 0; i < 3; ++i) api_->RunOnce();
    EXPECT_EQ(Order(insert->order_id)->status, future::kAlive) << at;
  }
  MockDateTime(At("2021-12-14 21:00:00"));
  api_->RunOnce();
  api_->RunOnce();
  EXPECT_EQ(Order(insert->order_id)->status, future::kFinished);
  auto trade = api_->GetNodeDb()->FindNode<future::Trade>(FutureTradeKey(kFutures, "1"));
  ASSERT_TRUE(trade);
  EXPECT_EQ(trade->current.load()->trade_date_time, At("2021-12-14 21:00:00"));
  EXPECT_NE(trade->current.load()->price, stale_ask);
  EXPECT_EQ(trade->current.load()->price, Quote("SHFE.cu2202")->ask_price[0]);
}

// A backtest's clock stands wherever any subscribed symbol has an event: at
// 15:05 it moves for the bond future, while copper closed at 15:00. A copper
// order placed then is taken (a backtest takes orders at any instant of its
// clock) but never fills at the 14:59:59.5 price: it waits for the open, and
// the settlement cancels it first.
TEST(TradingHoursBacktest, AnOrderWhereTheSymbolDoesNotTradeWaitsForTheOpen) {
  std::shared_ptr<md::BackTestService> service;
  auto api = MakeBacktestApi(At("2021-12-14 14:58:00"), At("2021-12-14 21:10:00"), {}, &service);
  api->RunOnce();
  auto login = std::make_shared<future::ReqLogin>(kFutures);
  login->backend_kind = future::kBackendLocalSim;
  ASSERT_EQ(Answered(api, login)->result_code, 0) << login->result_message;
  SyncRequest(api, Quotes({"SHFE.cu2202", "CFFEX.T2203"}));
  while (service->GetCurrentDateTime() < At("2021-12-14 15:05:00")) StepClock(*api, *service);
  ASSERT_EQ(service->GetCurrentDateTime(), At("2021-12-14 15:05:00"));

  auto cu = api->GetNodeDb()->FindNode<md::Instrument>("SHFE.cu2202")->current.load();
  auto insert = FuturesBuy("SHFE.cu2202", cu->upper_limit);
  ASSERT_EQ(Answered(api, insert)->result_code, 0) << insert->result_message;

  auto order = [&] {
    return api->GetNodeDb()
        ->FindNode<future::Order>(FutureOrderKey(kFutures, insert->order_id))
        ->current.load();
  };
  while (service->GetCurrentDateTime() < At("2021-12-14 15:14:00")) {
    StepClock(*api, *service);
    ASSERT_EQ(order()->status, future::kAlive) << service->GetCurrentDateTime();
  }
  while (service->GetCurrentDateTime() < At("2021-12-14 16:00:00")) StepClock(*api, *service);
  api->RunOnce();
  EXPECT_EQ(order()->status, future::kFinished);
  EXPECT_EQ(order()->last_msg, "收盘撤单");
  EXPECT_EQ(order()->volume_left, 1);
  api->Stop();
}

}  // namespace
}  // namespace corvlib::testing
