#include "exchange/sim_exchange.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "corvlib/error.h"
#include "corvlib/future_commands.h"
#include "corvlib/security_commands.h"
#include "exchange/paper_db.h"
#include "exchange/settlement_clock.h"
#include "exchange/sqlite_db.h"
#include "fake_engine.h"
#include "fake_market.h"
#include "futures_account_identity.h"
#include "support/sqlite_query.h"
#include "support/temp_home.h"

namespace corvlib::exchange {
namespace {

using testing::FakeEngine;

// Tuesday 2022-01-04 10:00 China time.
constexpr int64_t kTuesdayMorning = 1641261600LL * kNanosPerSecond;
constexpr int64_t kHour = 3600 * kNanosPerSecond;

class SimExchangeTest : public ::testing::Test {
 protected:
  void SetUp() override { Restart(kTuesdayMorning); }
  void TearDown() override {
    exchange.reset();
    unsetenv("LUMORA2_SIM_COUNTERS");
  }

  // A new API object: fresh database, same disk.
  void Restart(int64_t now) {
    exchange.reset();
    engine = std::make_unique<FakeEngine>();
    engine->now = now;
    engine->options.trading_unit_path = home + "/.lumora2/data/trade_unit.db";
    exchange = std::make_unique<SimExchange>(*engine);
    engine->SetQuote("SHFE.cu2201", 70000, 69990, 70010);
    engine->SetQuote("DCE.m2201", 3000, 2999, 3001);
    engine->SetQuote("SSE.600000", 10, 9.99, 10.01);
  }

  template <class C>
  std::shared_ptr<C> Send(std::shared_ptr<C> c) {
    exchange->HandleCommand(*engine, c);
    return c;
  }
  // The end of update steps; an order is matched from the step after the one
  // that accepted it.
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) exchange->AfterMarketData(*engine);
  }

  static std::shared_ptr<future::ReqLogin> LoginCommand(const std::string& key, int32_t backend,
                                                        const std::string& broker = "") {
    auto c = std::make_shared<future::ReqLogin>(key);
    c->backend_kind = backend;
    c->broker_id = broker;
    return c;
  }
  std::shared_ptr<future::ReqLogin> Login(const std::string& key, int32_t backend,
                                          const std::string& broker = "") {
    return Send(LoginCommand(key, backend, broker));
  }
  // A day limit order.
  static std::shared_ptr<future::InsertOrder> LimitOrder(const std::string& key,
                                                         const std::string& symbol,
                                                         int32_t direction, int32_t offset,
                                                         int32_t volume, double price,
                                                         int32_t unit = 0) {
    auto c = std::make_shared<future::InsertOrder>();
    c->user_key = key;
    c->exchange_id = symbol.substr(0, symbol.find('.'));
    c->instrument_id = symbol.substr(symbol.find('.') + 1);
    c->direction = direction;
    c->offset = offset;
    c->volume = volume;
    c->price_type = kLimit;
    c->limit_price = price;
    c->time_condition = kGfd;
    c->trading_unit = unit;
    return c;
  }
  std::shared_ptr<future::InsertOrder> Insert(const std::string& key, const std::string& symbol,
                                              int32_t direction, int32_t offset, int32_t volume,
                                              double price, int32_t unit = 0) {
    return Send(LimitOrder(key, symbol, direction, offset, volume, price, unit));
  }

  // Another process on the same disk: its own API object, seeing DCE.m2201
  // at its own prices, logged in to the paper account "u1".
  struct OtherProcess {
    FakeEngine engine;
    std::unique_ptr<SimExchange> exchange;  // ended first: it works on the engine
    int32_t login_code = -1;

    // A day limit order to buy and open DCE.m2201.
    std::shared_ptr<future::InsertOrder> Buy(int32_t volume, double price) {
      auto c = LimitOrder("u1", "DCE.m2201", kBuy, kOpen, volume, price);
      exchange->HandleCommand(engine, c);
      return c;
    }
    void Step(int steps = 1) {
      for (int i = 0; i < steps; ++i) exchange->AfterMarketData(engine);
    }
  };
  std::unique_ptr<OtherProcess> StartOtherProcess(double last, double bid, double ask) {
    auto other = std::make_unique<OtherProcess>();
    other->engine.now = engine->now;
    other->engine.options.trading_unit_path = home + "/.lumora2/data/trade_unit.db";
    other->engine.SetQuote("DCE.m2201", last, bid, ask);
    other->exchange = std::make_unique<SimExchange>(other->engine);
    auto login = LoginCommand("u1", future::kBackendRelay, "纸盘模拟");
    other->exchange->HandleCommand(other->engine, login);
    other->login_code = login->result_code;
    return other;
  }
  std::shared_ptr<future::CancelOrder> CancelFutures(const std::string& key,
                                                     const std::string& id) {
    auto c = std::make_shared<future::CancelOrder>();
    c->user_key = key;
    c->order_id = id;
    return Send(c);
  }
  std::shared_ptr<security::InsertOrder> InsertStock(const std::string& key, int32_t direction,
                                                     int32_t volume, double price) {
    auto c = std::make_shared<security::InsertOrder>();
    c->user_key = key;
    c->exchange_id = "SSE";
    c->instrument_id = "600000";
    c->direction = direction;
    c->price_type = kLimit;
    c->volume = volume;
    c->limit_price = price;
    return Send(c);
  }

  template <class T>
  std::shared_ptr<T> Latest(const std::string& key) {
    auto node = engine->db->FindNode<T>(key);
    return node ? node->latest.load() : nullptr;
  }
  std::shared_ptr<future::Account> Account(const std::string& key) {
    return Latest<future::Account>(key + "|0|CNY");
  }
  static void ExpectIdentity(const future::Account& a) {
    testing::ExpectAccountIdentity(a);
    EXPECT_EQ(a.client_equity, a.balance);
  }

  ::lumora2::testing::TempHome temp_home_;
  std::string home = temp_home_.path().string();
  std::unique_ptr<FakeEngine> engine;
  std::unique_ptr<SimExchange> exchange;
};

TEST_F(SimExchangeTest, LocalAccountTradesSettlesAndRecordsItsHistory) {
  auto login = Login("sim", future::kBackendLocalSim);
  EXPECT_EQ(login->result_code, 0);
  auto record = Latest<future::Login>("sim");
  ASSERT_TRUE(record);
  EXPECT_TRUE(record->answered && record->succeeded);
  ASSERT_TRUE(Account("sim"));
  EXPECT_EQ(Account("sim")->balance, 10000000);
  EXPECT_EQ(Account("sim")->investor_id, "sim");

  // Start with 8000000, as LumSim(init_balance=8000000) does.
  auto transfer = std::make_shared<future::TransferMoney>();
  transfer->user_key = "sim";
  transfer->amount = 2000000;
  transfer->add_funds = false;
  EXPECT_EQ(Send(transfer)->result_code, 0);
  EXPECT_EQ(Account("sim")->pre_balance, 8000000);
  EXPECT_EQ(Account("sim")->withdraw, 0);

  auto buy = Insert("sim", "SHFE.cu2201", kBuy, kOpen, 2, 70010);
  ASSERT_EQ(buy->result_code, 0) << buy->result_message;
  EXPECT_EQ(buy->order_id, "0");
  auto order = Latest<future::Order>("sim|0");
  ASSERT_TRUE(order);  // in the same step that answers
  EXPECT_EQ(order->status, kAlive);
  EXPECT_FALSE(order->exchange_order_id.empty());
  EXPECT_EQ(order->volume_left, 2);
  EXPECT_EQ(Account("sim")->frozen_margin, 70000);
  ExpectIdentity(*Account("sim"));

  Step(2);
  EXPECT_EQ(Latest<future::Order>("sim|0")->status, kFinished);
  auto trade = Latest<future::Trade>("sim|1");
  ASSERT_TRUE(trade);
  EXPECT_EQ(trade->price, 70010);
  EXPECT_EQ(trade->exchange_order_id, order->exchange_order_id);
  auto pos = Latest<future::Position>("sim|0|SHFE.cu2201");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->sides[future::Position::kLong1].volume_today, 2);
  ExpectIdentity(*Account("sim"));

  engine->SetQuote("SHFE.cu2201", 70500, 70490, 70510);
  Step();
  ExpectIdentity(*Account("sim"));
  EXPECT_EQ(Account("sim")->position_profit, 490 * 10);

  // Past 16:00: the day is settled at the settlement price.
  engine->now = kTuesdayMorning + 7 * kHour;
  engine->SetQuote("SHFE.cu2201", 70500, 70490, 70510, 70480);
  Step();
  auto settled = Account("sim");
  ExpectIdentity(*settled);
  EXPECT_EQ(settled->pre_balance, 8000000 + 470 * 10 - 10);
  EXPECT_EQ(settled->commission, 0);
  EXPECT_EQ(Latest<future::Position>("sim|0|SHFE.cu2201")->sides[0].volume_his, 2);

  // Wednesday: close one lot of history.
  engine->now = kTuesdayMorning + 24 * kHour;
  engine->SetQuote("SHFE.cu2201", 70600, 70600, 70610);
  Step();
  ASSERT_EQ(Insert("sim", "SHFE.cu2201", kSell, kClose, 1, 70600)->result_code, 0);
  Step(2);
  auto after_close = Account("sim");
  ExpectIdentity(*after_close);
  EXPECT_EQ(after_close->close_profit, 120 * 5);
  engine->now = kTuesdayMorning + 31 * kHour;
  Step();
  double final_balance = Account("sim")->balance;

  // The history as the report reads it.
  std::vector<future::AccountHisRecord> his;
  exchange->GetAccountHisService()->QueryAccountHis(his, 0, INT64_MAX);
  std::vector<int32_t> kinds;
  for (auto& r : his) kinds.push_back(r.kind);
  EXPECT_EQ(kinds, (std::vector<int32_t>{8, 3, 8, 3, 8}));
  rapidjson::Document t;
  t.Parse<rapidjson::kParseFullPrecisionFlag>(his[3].payload.c_str());
  EXPECT_STREQ(t["trade"]["offset"].GetString(), "kClose");
  EXPECT_STREQ(t["trade"]["direction"].GetString(), "kSell");
  EXPECT_EQ(t["trade"]["volume"].GetInt(), 1);
  EXPECT_EQ(t["trade"]["price"].GetDouble(), 70600);
  EXPECT_EQ(t["trade"]["commission"].GetDouble(), 5);
  rapidjson::Document day1, day2;
  day1.Parse<rapidjson::kParseFullPrecisionFlag>(his[2].payload.c_str());
  day2.Parse<rapidjson::kParseFullPrecisionFlag>(his[4].payload.c_str());
  const auto& a1 = day1["snaps"]["sim"]["account"];
  EXPECT_EQ(a1["pre_balance"].GetDouble(), 8000000);  // the transfer is the opening state
  EXPECT_EQ(a1["balance"].GetDouble(), settled->pre_balance);
  EXPECT_EQ(day2["snaps"]["sim"]["account"]["balance"].GetDouble(), final_balance);
  EXPECT_EQ(day1["datetime"].GetInt64(), LastSettlementAtOrBefore(kTuesdayMorning + 7 * kHour));
}

TEST_F(SimExchangeTest, RefusedOrdersLeaveNoRecord) {
  Login("sim", future::kBackendLocalSim);
  struct Case {
    std::string key, symbol;
    double price;
    const char* message;
  } cases[] = {
      {"sim", "SHFE.cu9999", 70000, "合约不存在"},
      {"sim", "DCE.m1601", 3000, "合约 DCE.m1601 已到期, 不能下单"},
      {"sim", "SHFE.cu2201", 70005, "委托价格不是最小变动价位的整数倍"},
      {"sim", "SSE.600000", 10, "合约 SSE.600000 是股票或基金, 请使用证券账户下单"},
      {"nobody", "SHFE.cu2201", 70000, "账户 nobody 未登录"},
  };
  for (const Case& c : cases) {
    auto cmd = Insert(c.key, c.symbol, kBuy, kOpen, 1, c.price);
    EXPECT_NE(cmd->result_code, 0);
    EXPECT_EQ(cmd->result_message, c.message);
    EXPECT_EQ(cmd->order_id, "");
  }
  Step();
  EXPECT_TRUE(engine->db->Replica().Map<future::Order>().empty());
  EXPECT_TRUE(engine->db->Replica().Map<future::Trade>().empty());
}

TEST_F(SimExchangeTest, CancelAliveFinishedAndUnknownOrders) {
  Login("sim", future::kBackendLocalSim);
  Insert("sim", "DCE.m2201", kBuy, kOpen, 1, 2900);
  Step(2);
  auto ok = CancelFutures("sim", "0");
  EXPECT_EQ(ok->result_code, 0);
  EXPECT_EQ(ok->result_message, "撤单成功");
  EXPECT_EQ(Latest<future::Order>("sim|0")->status, kFinished);
  EXPECT_EQ(Latest<future::Order>("sim|0")->last_msg, "已撤单");
  EXPECT_EQ(Account("sim")->frozen_margin, 0);
  struct Case {
    const char* id;
    const char* message;
  } cases[] = {{"0", "委托单已完成, 不能撤单"}, {"7", "委托单不存在"}, {"", "委托单不存在"}};
  for (const Case& c : cases) {
    auto cmd = CancelFutures("sim", c.id);
    EXPECT_NE(cmd->result_code, 0);
    EXPECT_EQ(cmd->result_message, c.message);
  }
}

// Which resting orders one price move fills, in which order and at which
// price: buys and sells of two symbols at several prices, some at one price,
// with ids past "10" (which sorts before "2" as text), a cancel, an order
// placed in the step of the move, and orders the move does not reach. They
// fill in the order they were placed.
TEST_F(SimExchangeTest, OneMoveFillsTheOrdersItReachesInPlacingOrder) {
  Login("sim", future::kBackendLocalSim);
  struct Placed {
    const char* symbol;
    int32_t direction;
    double price;
  } placed[] = {
      {"DCE.m2201", kBuy, 2995},     // 0: first move
      {"DCE.m2201", kSell, 3005},    // 1: second move
      {"DCE.m2201", kBuy, 2990},     // 2: never
      {"SHFE.cu2201", kBuy, 69900},  // 3: first move
      {"DCE.m2201", kBuy, 2996},     // 4: first move
      {"DCE.m2201", kSell, 3004},    // 5: second move
      {"DCE.m2201", kBuy, 2995},     // 6: first move
      {"DCE.m2201", kSell, 3010},    // 7: never
      {"DCE.m2201", kBuy, 2994},     // 8: cancelled first
      {"DCE.m2201", kSell, 3005},    // 9: second move
      {"DCE.m2201", kBuy, 2995},     // 10: first move
      {"DCE.m2201", kSell, 3004},    // 11: second move
      {"DCE.m2201", kBuy, 2985},     // 12: never
  };
  for (const Placed& p : placed) {
    ASSERT_EQ(Insert("sim", p.symbol, p.direction, kOpen, 1, p.price)->result_code, 0);
  }
  Step(2);  // the step after the one that took them: every order meets the book and rests
  EXPECT_EQ(CancelFutures("sim", "8")->result_code, 0);

  // Each trade by its id: the order it filled and its price.
  auto trades = [&](int from, int to) {
    std::vector<std::pair<std::string, double>> out;
    for (int id = from; id <= to; ++id) {
      auto t = Latest<future::Trade>("sim|" + std::to_string(id));
      if (!t) break;
      out.emplace_back(t->order_id, t->price);
    }
    return out;
  };
  using Fills = std::vector<std::pair<std::string, double>>;
  engine->SetQuote("DCE.m2201", 2994, 2993, 2994);
  engine->SetQuote("SHFE.cu2201", 69890, 69880, 69900);
  // Placed in the step of the move: it meets the book at the next step, at
  // the price it finds then.
  ASSERT_EQ(Insert("sim", "DCE.m2201", kBuy, kOpen, 1, 2999)->order_id, "13");
  Step();
  EXPECT_EQ(trades(1, 9),
            (Fills{{"0", 2995}, {"3", 69900}, {"4", 2996}, {"6", 2995}, {"10", 2995}}));
  Step();
  EXPECT_EQ(trades(6, 9), (Fills{{"13", 2994}}));

  engine->SetQuote("DCE.m2201", 3005, 3005, 3006);
  Step();
  EXPECT_EQ(trades(7, 20), (Fills{{"1", 3005}, {"5", 3004}, {"9", 3005}, {"11", 3004}}));
  for (const char* id : {"2", "7", "12"}) {
    EXPECT_EQ(Latest<future::Order>(std::string("sim|") + id)->status, kAlive) << id;
  }
  EXPECT_EQ(Latest<future::Order>("sim|8")->status, kFinished);
  EXPECT_EQ(Account("sim")->frozen_margin, 3 * 3000);
  EXPECT_EQ(Account("sim")->frozen_commission, 3 * 1.5);
  ExpectIdentity(*Account("sim"));
}

// A position closed to 0 lots has no figure a quote moves: the steps after
// put no new record of it, while a held position beside it follows its quote.
TEST_F(SimExchangeTest, AFlatPositionIsNotRepublishedAsItsQuoteMoves) {
  Login("sim", future::kBackendLocalSim);
  Insert("sim", "DCE.m2201", kBuy, kOpen, 1, 3001);
  Insert("sim", "SHFE.cu2201", kBuy, kOpen, 1, 70010);
  Step(2);
  Insert("sim", "DCE.m2201", kSell, kClose, 1, 2999);
  Step(2);
  const auto flat = Latest<future::Position>("sim|0|DCE.m2201");
  ASSERT_EQ(flat->sides[future::Position::kLong1].volume_today, 0);
  const double balance = Account("sim")->balance;
  for (double last : {3050.0, 2950.0}) {
    engine->SetQuote("DCE.m2201", last, last - 1, last + 1);
    engine->SetQuote("SHFE.cu2201", 70000 + last - 3000, 69990, 70010);
    Step();
    EXPECT_EQ(Latest<future::Position>("sim|0|DCE.m2201").get(), flat.get()) << last;
    EXPECT_EQ(Latest<future::Position>("sim|0|SHFE.cu2201")->last_price, 70000 + last - 3000);
    EXPECT_EQ(Account("sim")->balance, balance + 5 * (last - 3000)) << last;
    ExpectIdentity(*Account("sim"));
  }
}

TEST_F(SimExchangeTest, RateRecordTakesPrecedenceOverTheInstrument) {
  Login("sim", future::kBackendLocalSim);
  auto rate = std::make_shared<future::SetMarginRate>();
  rate->user_key = "sim";
  rate->instrument_id = "cu2201";
  rate->value = 26000;
  EXPECT_EQ(Send(rate)->result_code, 0);
  auto record = Latest<future::InstrumentRate>("sim|cu2201");
  ASSERT_TRUE(record);
  ASSERT_EQ(record->margin.size(), 2u);
  EXPECT_EQ(record->margin[0], 26000);
  EXPECT_TRUE(std::isnan(record->margin[1]));
  auto fee = std::make_shared<future::SetCommissionRate>();
  fee->user_key = "sim";
  fee->instrument_id = "cu2201";
  fee->value = 2;
  Send(fee);
  EXPECT_EQ(Latest<future::InstrumentRate>("sim|cu2201")->margin[0], 26000);  // kept

  Insert("sim", "SHFE.cu2201", kBuy, kOpen, 1, 70010);
  EXPECT_EQ(Account("sim")->frozen_margin, 26000);
  Step(2);
  EXPECT_EQ(Account("sim")->margin, 26000);
  EXPECT_EQ(Account("sim")->commission, 2);

  // NaN means not set: the instrument's margin again.
  rate->value = md::kNaN;
  rate->status = 0;
  Send(rate);
  EXPECT_EQ(Account("sim")->margin, 35000);
}

TEST_F(SimExchangeTest, LiveCountersAreRefusedUnlessSimulated) {
  struct Case {
    int32_t backend;
    std::string front_url, front_list, broker;
    std::string front;
  } cases[] = {
      {future::kBackendCtp, "", "tcp://180.1.2.3:41205", "9999", "tcp://180.1.2.3:41205"},
      {future::kBackendRelay, "tcp://10.0.0.1:41205", "", "9999", "tcp://10.0.0.1:41205"},
      {future::kBackendRohon, "tcp://a:1", "tcp://b:2", "rh", "tcp://a:1"},
  };
  for (const Case& c : cases) {
    auto cmd = std::make_shared<future::ReqLogin>("acct");
    cmd->backend_kind = c.backend;
    cmd->front_url = c.front_url;
    if (!c.front_list.empty()) cmd->front_list.push_back(c.front_list);
    cmd->broker_id = c.broker;
    Send(cmd);
    EXPECT_NE(cmd->result_code, 0);
    EXPECT_EQ(cmd->result_message, "无法连接交易前置 " + c.front + ", 本地交易库只提供模拟账户");
    EXPECT_FALSE(Latest<future::Login>("acct")->succeeded);
  }
  EXPECT_FALSE(Account("acct"));

  setenv("LUMORA2_SIM_COUNTERS", "1", 1);
  auto cmd = std::make_shared<future::ReqLogin>("acct");
  cmd->backend_kind = future::kBackendCtp;
  Send(cmd);
  EXPECT_EQ(cmd->result_code, 0);
  EXPECT_TRUE(Latest<future::Login>("acct")->succeeded);
  EXPECT_EQ(Account("acct")->balance, 10000000);
  EXPECT_TRUE(std::filesystem::exists(home + "/.lumora2/paper/counter-acct.db"));
}

TEST_F(SimExchangeTest, PaperAccountSurvivesANewApiObject) {
  ASSERT_EQ(Login("u1", future::kBackendRelay, "纸盘模拟")->result_code, 0);
  Insert("u1", "DCE.m2201", kBuy, kOpen, 3, 3001);
  Step(2);
  Insert("u1", "DCE.m2201", kSell, kClose, 1, 3100);  // stays open
  Step(2);
  auto before = Account("u1");
  auto pos_before = Latest<future::Position>("u1|0|DCE.m2201");

  Restart(kTuesdayMorning + kHour);
  ASSERT_EQ(Login("u1", future::kBackendRelay, "纸盘模拟")->result_code, 0);
  auto after = Account("u1");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->balance, before->balance);
  EXPECT_EQ(after->available, before->available);
  EXPECT_EQ(after->commission, before->commission);
  auto pos = Latest<future::Position>("u1|0|DCE.m2201");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->sides[0].volume_today, 3);
  EXPECT_EQ(pos->sides[0].volume_frozen_today, 1);
  EXPECT_EQ(pos->sides[0].open_price, pos_before->sides[0].open_price);
  EXPECT_EQ(Latest<future::Order>("u1|1")->status, kAlive);
  EXPECT_TRUE(Latest<future::Trade>("u1|1"));
  EXPECT_TRUE(engine->retained.count("DCE.m2201"));
  // Order ids go on where they stopped.
  EXPECT_EQ(Insert("u1", "DCE.m2201", kBuy, kOpen, 1, 3001)->order_id, "2");
}

TEST_F(SimExchangeTest, PaperStockLotsTPlusOneAndAMissedSettlement) {
  auto login = std::make_shared<security::ReqLogin>("u1-sim-securities");
  login->backend_kind = security::kBackendSimSecurities;
  Send(login);
  ASSERT_EQ(login->result_code, 0);
  EXPECT_TRUE(Latest<security::Login>("u1-sim-securities")->succeeded);
  auto account = Latest<security::Account>("u1-sim-securities|CNY");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->available, 1000000);

  EXPECT_EQ(InsertStock("u1-sim-securities", kBuy, 150, 10.01)->result_message,
            "委托股数必须为100的整数倍");
  ASSERT_EQ(InsertStock("u1-sim-securities", kBuy, 1000, 10.01)->result_code, 0);
  Step(2);
  auto pos = Latest<security::Position>("u1-sim-securities|SSE.600000");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->volume, 1000);
  EXPECT_EQ(pos->volume_his, 0);
  EXPECT_EQ(pos->create_date, "20220104");
  EXPECT_TRUE(Latest<security::Trade>("u1-sim-securities|1"));
  EXPECT_NE(InsertStock("u1-sim-securities", kSell, 1000, 9.99)->result_code, 0);

  // Back three days later: the missed settlements are caught up at login.
  Restart(kTuesdayMorning + 72 * kHour);
  Send(login);
  pos = Latest<security::Position>("u1-sim-securities|SSE.600000");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->volume_his, 1000);
  auto sell = InsertStock("u1-sim-securities", kSell, 1000, 9.99);
  EXPECT_EQ(sell->result_code, 0) << sell->result_message;
  Step(2);
  EXPECT_EQ(Latest<security::Position>("u1-sim-securities|SSE.600000")->volume, 0);
}

// One key can hold a futures and a stock account: the trades of each are
// published whatever the other has traded before.
TEST_F(SimExchangeTest, FuturesAndStockAccountsOfOneKeyPublishTheirOwnTrades) {
  const std::string key = "both";
  ASSERT_EQ(Login(key, future::kBackendLocalSim)->result_code, 0);
  auto stock_login = std::make_shared<security::ReqLogin>(key);
  stock_login->backend_kind = security::kBackendSimSecurities;
  ASSERT_EQ(Send(stock_login)->result_code, 0);

  ASSERT_EQ(Insert(key, "SHFE.cu2201", kBuy, kOpen, 1, 70010)->result_code, 0);
  Step(2);
  ASSERT_EQ(Latest<future::Position>(key + "|0|SHFE.cu2201")->volume_long(), 1);
  ASSERT_TRUE(Latest<future::Trade>(key + "|1"));

  auto buy = InsertStock(key, kBuy, 100, 10.01);
  ASSERT_EQ(buy->result_code, 0) << buy->result_message;
  Step(2);
  EXPECT_EQ(Latest<security::Position>(key + "|SSE.600000")->volume, 100);
  EXPECT_TRUE(Latest<security::Trade>(key + "|1"));
}

TEST_F(SimExchangeTest, TradingUnitsKeepTheirOwnPositionsAndAccount) {
  Login("u1", future::kBackendRelay, "纸盘模拟");
  Insert("u1", "DCE.m2201", kBuy, kOpen, 1, 3001, 1);
  Insert("u1", "DCE.m2201", kBuy, kOpen, 2, 3001, 2);
  Step(2);
  ASSERT_TRUE(engine->unit_db);
  auto& units = *engine->unit_db;
  auto u1 = units.FindNode<future::Position>("u1|1|DCE.m2201");
  ASSERT_TRUE(u1);
  EXPECT_EQ(u1->latest.load()->sides[0].volume_today, 1);
  auto a1 = units.FindNode<future::Account>("u1|1|CNY");
  ASSERT_TRUE(a1);
  EXPECT_EQ(a1->latest.load()->margin, 3000);
  EXPECT_EQ(a1->latest.load()->commission, 1.5);
  EXPECT_EQ(units.FindNode<future::Account>("u1|2|CNY")->latest.load()->margin, 6000);
  EXPECT_EQ(Account("u1")->margin, 9000);
  EXPECT_TRUE(Latest<future::Position>("u1|1|DCE.m2201"));

  TradingUnitService* service = exchange->GetTradingUnitService();
  EXPECT_EQ(service->ListTradingUnits("u1"), (std::vector<int>{1, 2}));
  std::string path = home + "/.lumora2/data/trade_unit.db";
  // Whether the data file holds rows of unit 1.
  auto unit1_stored = [&] {
    return !::lumora2::testing::QueryRows(
                path,
                "SELECT 1 FROM unit_positions WHERE account_key='u1' AND unit_id=1 UNION ALL "
                "SELECT 1 FROM unit_accounts WHERE account_key='u1' AND unit_id=1")
                .empty();
  };
  EXPECT_TRUE(unit1_stored());

  service->DeleteTradingUnit("u1", 1);
  EXPECT_FALSE(units.FindNode<future::Position>("u1|1|DCE.m2201"));
  EXPECT_FALSE(units.FindNode<future::Account>("u1|1|CNY"));
  EXPECT_EQ(service->ListTradingUnits("u1"), (std::vector<int>{2}));
  EXPECT_FALSE(unit1_stored());
  Step();  // nothing changed: the deleted unit is not put again
  EXPECT_FALSE(units.FindNode<future::Position>("u1|1|DCE.m2201"));
  // A moving quote changes every position: the deleted unit stays out, the
  // other unit and the main database follow.
  engine->SetQuote("DCE.m2201", 3010, 3009, 3011);
  Step();
  EXPECT_FALSE(units.FindNode<future::Position>("u1|1|DCE.m2201"));
  EXPECT_FALSE(units.FindNode<future::Account>("u1|1|CNY"));
  EXPECT_EQ(service->ListTradingUnits("u1"), (std::vector<int>{2}));
  EXPECT_FALSE(unit1_stored());
  EXPECT_EQ(units.FindNode<future::Account>("u1|2|CNY")->latest.load()->position_profit,
            2 * 10 * 9);
  EXPECT_EQ(Latest<future::Position>("u1|1|DCE.m2201")->sides[0].float_profit, 10 * 9);

  // An order on the unit brings it back whole.
  Insert("u1", "DCE.m2201", kBuy, kOpen, 1, 2900, 1);  // rests
  Step();
  ASSERT_TRUE(units.FindNode<future::Position>("u1|1|DCE.m2201"));
  EXPECT_EQ(
      units.FindNode<future::Position>("u1|1|DCE.m2201")->latest.load()->sides[0].volume_today, 1);
  ASSERT_TRUE(units.FindNode<future::Account>("u1|1|CNY"));
  EXPECT_EQ(service->ListTradingUnits("u1"), (std::vector<int>{1, 2}));
  EXPECT_TRUE(unit1_stored());

  service->DeleteTradingUnit("u1", 0);
  EXPECT_TRUE(service->ListTradingUnits("u1").empty());
  engine->SetQuote("DCE.m2201", 3020, 3019, 3021);
  Step();
  EXPECT_TRUE(service->ListTradingUnits("u1").empty());
}

TEST_F(SimExchangeTest, BacktestEndCancelsSettlesAndWritesTheLastSnapshot) {
  Login("sim", future::kBackendLocalSim);
  Insert("sim", "DCE.m2201", kBuy, kOpen, 1, 3001);
  Step(2);
  Insert("sim", "DCE.m2201", kBuy, kOpen, 1, 2900);  // rests
  Step(2);
  engine->now += kHour;
  exchange->OnBacktestFinished(*engine);
  EXPECT_EQ(Latest<future::Order>("sim|1")->status, kFinished);
  std::vector<future::AccountHisRecord> his;
  exchange->GetAccountHisService()->QueryAccountHis(his, 0, INT64_MAX);
  ASSERT_FALSE(his.empty());
  EXPECT_EQ(his.back().kind, 8);
  rapidjson::Document d;
  d.Parse<rapidjson::kParseFullPrecisionFlag>(his.back().payload.c_str());
  EXPECT_EQ(d["snaps"]["sim"]["account"]["balance"].GetDouble(), Account("sim")->balance);
  EXPECT_EQ(d["snaps"]["sim"]["account"]["frozen_margin"].GetDouble(), 0);
}

// A backtest that ends inside a trading day never reached the day's
// settlement price: its last snapshot is the account the script reads, at
// the last prices, dated by its trading day. One that ends at the settlement
// was settled by its last step and writes nothing more.
TEST_F(SimExchangeTest, BacktestEndValuesTheLastDayAtTheLastPricesItReached) {
  for (const bool at_settlement : {false, true}) {
    SCOPED_TRACE(at_settlement ? "ends at the settlement" : "ends at 11:00");
    Restart(kTuesdayMorning);
    Login("sim", future::kBackendLocalSim);
    Step();  // Monday's settlement: the account before the window's first day
    Insert("sim", "DCE.m2201", kBuy, kOpen, 2, 3001);
    Step(2);
    const int64_t settlement = kTuesdayMorning + 6 * kHour;
    engine->settlement_prices[{"DCE.m2201", settlement}] = 3100;
    engine->SetQuote("DCE.m2201", 3010, 3009, 3011);
    engine->now = at_settlement ? settlement : kTuesdayMorning + kHour;
    Step();
    std::vector<future::AccountHisRecord> his;
    exchange->GetAccountHisService()->QueryAccountHis(his, 0, INT64_MAX);
    const size_t before = his.size();
    exchange->OnBacktestFinished(*engine);
    exchange->GetAccountHisService()->QueryAccountHis(his, 0, INT64_MAX);
    ASSERT_EQ(his.size(), before + (at_settlement ? 0 : 1));
    ASSERT_EQ(his.back().kind, AccountHisService::kSnapshot);
    rapidjson::Document d;
    d.Parse<rapidjson::kParseFullPrecisionFlag>(his.back().payload.c_str());
    EXPECT_EQ(d["datetime"].GetInt64(), settlement);
    const auto& last = d["snaps"]["sim"]["account"];
    const auto account = Account("sim");
    // Two lots bought at 3001 and marked at 3010 (3100 at the settlement).
    const double profit = (at_settlement ? 3100 : 3010) - 3001;
    EXPECT_EQ(last["position_profit"].GetDouble(), 2 * 10 * profit);
    if (!at_settlement) {
      EXPECT_EQ(last["balance"].GetDouble(), account->balance);
      EXPECT_EQ(last["float_profit"].GetDouble(), account->float_profit);
      EXPECT_EQ(last["position_profit"].GetDouble(), account->position_profit);
      EXPECT_EQ(last["available"].GetDouble(), account->available);
      EXPECT_EQ(last["pre_balance"].GetDouble(), account->pre_balance);
    }
  }
}

// A day whose only trades leave the balance where the day's settlement left
// it is settled at the end all the same: its trades were made after that
// settlement (and a local account's book no longer holds them).
TEST_F(SimExchangeTest, BacktestEndSettlesADayThatTradedWithoutMovingTheBalance) {
  Login("sim", future::kBackendLocalSim);
  engine->now = kTuesdayMorning + 7 * kHour;  // Tuesday's settlement
  Step();
  engine->now = kTuesdayMorning + 24 * kHour;
  auto fee = std::make_shared<future::SetCommissionRate>();
  fee->user_key = "sim";
  fee->instrument_id = "m2201";
  fee->value = 0;
  ASSERT_EQ(Send(fee)->result_code, 0);
  engine->SetQuote("DCE.m2201", 3000, 3000, 3000);
  Insert("sim", "DCE.m2201", kBuy, kOpen, 1, 3000);
  Step(2);
  Insert("sim", "DCE.m2201", kSell, kClose, 1, 3000);
  Step(2);
  ASSERT_EQ(Latest<future::Order>("sim|1")->status, kFinished);
  std::vector<future::AccountHisRecord> his;
  exchange->GetAccountHisService()->QueryAccountHis(his, 0, INT64_MAX);
  ASSERT_EQ(his.back().kind, AccountHisService::kTrade);
  engine->now += kHour;
  exchange->OnBacktestFinished(*engine);
  exchange->GetAccountHisService()->QueryAccountHis(his, 0, INT64_MAX);
  EXPECT_EQ(his.back().kind, AccountHisService::kSnapshot);
}

// Once its day is settled the account stays the settled one until a price
// of the next trading day arrives: the quote still shows the day's last
// price beside its settlement price, and a window that ends then adds no day.
TEST_F(SimExchangeTest, ASettledDayStaysSettledUntilTheNextDaysPrices) {
  Login("sim", future::kBackendLocalSim);
  Step();  // Monday's settlement
  Insert("sim", "DCE.m2201", kBuy, kOpen, 2, 3001);
  Step(2);
  const int64_t settlement = kTuesdayMorning + 6 * kHour;
  engine->settlement_prices[{"DCE.m2201", settlement}] = 3100;
  // The day closed at 3010 and settled at 3100.
  engine->SetQuote("DCE.m2201", 3010, 3009, 3011, 3100);
  engine->now = settlement;
  Step();
  std::vector<future::AccountHisRecord> his;
  exchange->GetAccountHisService()->QueryAccountHis(his, 0, INT64_MAX);
  ASSERT_EQ(his.back().kind, AccountHisService::kSnapshot);
  rapidjson::Document d;
  d.Parse<rapidjson::kParseFullPrecisionFlag>(his.back().payload.c_str());
  const double settled = d["snaps"]["sim"]["account"]["balance"].GetDouble();
  EXPECT_EQ(Account("sim")->balance, settled);
  EXPECT_EQ(Account("sim")->position_profit, 0);
  EXPECT_EQ(Latest<future::Position>("sim|0|DCE.m2201")->last_price, 3100);

  engine->now = settlement + kHour;  // 17:00: no session of the next day yet
  Step();
  EXPECT_EQ(Account("sim")->balance, settled);
  engine->backtest = md::BackTestService::Create(kTuesdayMorning, engine->now + 1);
  const size_t before = his.size();
  exchange->OnBacktestFinished(*engine);
  exchange->GetAccountHisService()->QueryAccountHis(his, 0, INT64_MAX);
  EXPECT_EQ(his.size(), before);
  EXPECT_EQ(Account("sim")->balance, settled);

  // The next trading day's first price marks the position again.
  Restart(kTuesdayMorning);
  Login("sim", future::kBackendLocalSim);
  Step();
  Insert("sim", "DCE.m2201", kBuy, kOpen, 2, 3001);
  Step(2);
  engine->settlement_prices[{"DCE.m2201", settlement}] = 3100;
  engine->SetQuote("DCE.m2201", 3010, 3009, 3011, 3100);
  engine->now = settlement;
  Step();
  engine->now = settlement + 5 * kHour;
  engine->SetQuote("DCE.m2201", 3020, 3019, 3021);
  Step();
  EXPECT_EQ(Account("sim")->position_profit, 2 * 10 * (3020 - 3100));
  ExpectIdentity(*Account("sim"));
}

// A limit price that passes as on the tick grid though a float step off it
// (as round(p / tick) * tick often gives) is the grid price itself: it
// matches, rests, fills and is recorded as an order at that price would be.
TEST_F(SimExchangeTest, APriceAFloatStepOffTheGridIsTheGridPrice) {
  Login("sim", future::kBackendLocalSim);
  auto stock_login = std::make_shared<security::ReqLogin>("sim");
  stock_login->backend_kind = security::kBackendSimSecurities;
  ASSERT_EQ(Send(stock_login)->result_code, 0);
  const double up = INFINITY, down = 0;
  // At the opposite price, one float step on the side that would not reach it.
  auto sell = Insert("sim", "DCE.m2201", kSell, kOpen, 1, std::nextafter(2999.0, up));
  auto buy = Insert("sim", "SHFE.cu2201", kBuy, kOpen, 1, std::nextafter(70010.0, down));
  auto stock = InsertStock("sim", kBuy, 100, std::nextafter(10.01, down));
  // Resting, then reached: it fills at its own limit.
  auto resting = Insert("sim", "DCE.m2201", kBuy, kOpen, 1, std::nextafter(2995.0, up));
  for (const auto& c : {sell, buy, resting}) ASSERT_EQ(c->result_code, 0) << c->result_message;
  ASSERT_EQ(stock->result_code, 0) << stock->result_message;
  EXPECT_EQ(Latest<future::Order>("sim|" + sell->order_id)->limit_price, 2999);
  EXPECT_EQ(Latest<future::Order>("sim|" + buy->order_id)->limit_price, 70010);
  EXPECT_EQ(Latest<future::Order>("sim|" + resting->order_id)->limit_price, 2995);
  EXPECT_EQ(Latest<security::Order>("sim|" + stock->order_id)->limit_price, 10.01);
  // Refused (nothing to close), it is filed at the grid price too.
  auto refused = Insert("sim", "DCE.m2201", kSell, kClose, 1, std::nextafter(2999.0, up));
  EXPECT_NE(refused->result_code, 0);
  EXPECT_EQ(refused->limit_price, 2999);
  Step(2);
  EXPECT_EQ(Latest<future::Order>("sim|" + sell->order_id)->status, kFinished);
  EXPECT_EQ(Latest<future::Order>("sim|" + buy->order_id)->status, kFinished);
  EXPECT_EQ(Latest<security::Order>("sim|" + stock->order_id)->status, kFinished);
  EXPECT_EQ(Latest<future::Order>("sim|" + resting->order_id)->status, kAlive);
  engine->SetQuote("DCE.m2201", 2994, 2993, 2994);
  Step();
  std::vector<double> prices;
  for (int id = 1; auto t = Latest<future::Trade>("sim|" + std::to_string(id)); ++id) {
    prices.push_back(t->price);
  }
  EXPECT_EQ(prices, (std::vector<double>{2999, 70010, 2995}));
  const auto stock_trade = Latest<security::Trade>("sim|1");
  ASSERT_TRUE(stock_trade);
  EXPECT_EQ(stock_trade->price, 10.01);
}

}  // namespace
}  // namespace corvlib::exchange

namespace corvlib::exchange {
namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A store that cannot be read stops the login with an error naming it, and is
// never written: not by the failed login, not when the API object ends.
TEST_F(SimExchangeTest, UnreadableStoresAreRefusedAndLeftAsTheyWere) {
  ASSERT_EQ(Login("u1", future::kBackendRelay, "纸盘模拟")->result_code, 0);
  Insert("u1", "DCE.m2201", kBuy, kOpen, 2, 3001);
  Step(2);
  exchange.reset();
  const std::string path = home + "/.lumora2/paper/futures-u1.db";
  const std::string good = ReadBytes(path);
  ASSERT_GT(good.size(), 1000u);
  std::string future_version = good;
  future_version[63] = 9;  // the header's user_version
  for (const std::string& bytes : {good.substr(0, good.size() - 1), future_version,
                                   std::string("not a database at all, just some text.....")}) {
    {
      std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    Restart(kTuesdayMorning + kHour);
    std::string message;
    try {
      Login("u1", future::kBackendRelay, "纸盘模拟");
      ADD_FAILURE() << "logged in";
    } catch (const corvlib::Error& e) {
      message = e.what();
    }
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("无法使用"), std::string::npos) << message;
    Step(2);
    exchange->OnStop(*engine);
    exchange.reset();
    EXPECT_EQ(ReadBytes(path), bytes);
  }
}

// A pipe or a folder in the store's place is refused at once: reading a pipe
// would wait for a writer for ever.
TEST_F(SimExchangeTest, AStoreThatIsNoRegularFileIsRefused) {
  const std::string path = home + "/.lumora2/paper/futures-u1.db";
  for (const char* kind : {"fifo", "folder"}) {
    std::filesystem::create_directories(home + "/.lumora2/paper");
    std::filesystem::remove_all(path);
    if (std::string(kind) == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    } else {
      std::filesystem::create_directory(path);
    }
    Restart(kTuesdayMorning);
    std::string message;
    try {
      Login("u1", future::kBackendRelay, "纸盘模拟");
      ADD_FAILURE() << "logged in with a " << kind;
    } catch (const corvlib::Error& e) {
      message = e.what();
    }
    EXPECT_EQ(message, "模拟账户数据库 " + path + " 无法使用: 不是普通文件") << kind;
    exchange->OnStop(*engine);
    exchange.reset();
  }
}

// Two API objects on one paper account act as two processes: each store has
// its own connection and owner slot.
TEST_F(SimExchangeTest, TwoApiObjectsShareOnePaperAccount) {
  ASSERT_EQ(Login("u1", future::kBackendRelay, "纸盘模拟")->result_code, 0);
  auto other = StartOtherProcess(3000, 2999, 3001);
  ASSERT_EQ(other->login_code, 0);
  std::set<std::string> ids;
  for (int i = 0; i < 5; ++i) {
    ids.insert(Insert("u1", "DCE.m2201", kBuy, kOpen, 1, 3001)->order_id);
    ids.insert(other->Buy(1, 3001)->order_id);
  }
  EXPECT_EQ(ids.size(), 10u);  // unique across both
  Step(2);
  other->Step(2);
  Step();
  // Each sees all ten fills, its own and the other's.
  auto pos = Latest<future::Position>("u1|0|DCE.m2201");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->sides[0].volume_today, 10);
  auto other_pos = other->engine.db->FindNode<future::Position>("u1|0|DCE.m2201")->latest.load();
  EXPECT_EQ(other_pos->sides[0].volume_today, 10);

  // Funds are checked against the shared account: what one froze, the other
  // cannot spend again.
  const double available = Account("u1")->available;
  auto big = Insert("u1", "DCE.m2201", kBuy, kOpen, 1, 100);  // rests, freezes margin
  ASSERT_EQ(big->result_code, 0);
  const double per_lot = available - Account("u1")->available;
  ASSERT_GT(per_lot, 0);
  auto withdraw = std::make_shared<future::TransferMoney>();
  withdraw->user_key = "u1";
  withdraw->amount = Account("u1")->available - 1.5 * per_lot;  // one more lot fits
  Send(withdraw);
  ASSERT_EQ(withdraw->result_code, 0);
  EXPECT_EQ(other->Buy(1, 100)->result_code, 0);
  auto refused = Insert("u1", "DCE.m2201", kBuy, kOpen, 1, 100);
  EXPECT_NE(refused->result_code, 0);
  EXPECT_EQ(refused->result_message, "可用资金不足");

  // The other ends: its resting order is taken over and matched here.
  other.reset();
  engine->SetQuote("DCE.m2201", 99, 98, 99);
  Step(3);
  EXPECT_EQ(Latest<future::Position>("u1|0|DCE.m2201")->sides[0].volume_today, 12);
}

// A paper account away for days is settled day by day at its next login: a
// contract that expired meanwhile is closed on its own last day at that day's
// settlement price, and each missed day's snapshot is taken at its own prices.
TEST_F(SimExchangeTest, MissedDaysAreSettledEachOnItsOwnDayAtItsOwnPrices) {
  const int64_t thursday_close = kTuesdayMorning + 48 * kHour + 5 * kHour;
  const auto list_expiring = [&] {
    md::Instrument expiring = engine->catalogue.at("DCE.m2201");
    expiring.symbol = "DCE.m2202";
    expiring.instrument_id = "m2202";
    expiring.expire_datetime = thursday_close;
    engine->catalogue[expiring.symbol] = expiring;
    engine->SetQuote("DCE.m2202", 3000, 2999, 3001);
  };
  list_expiring();
  ASSERT_EQ(Login("u1", future::kBackendRelay, "纸盘模拟")->result_code, 0);
  ASSERT_EQ(Insert("u1", "DCE.m2201", kBuy, kOpen, 2, 3001)->result_code, 0);
  ASSERT_EQ(Insert("u1", "DCE.m2202", kBuy, kOpen, 1, 3001)->result_code, 0);
  Step(2);
  ASSERT_EQ(Latest<future::Position>("u1|0|DCE.m2202")->sides[0].volume_today, 1);

  // Tuesday to Friday, back on Monday.
  std::vector<int64_t> days;
  for (int64_t d = NextSettlementAfter(kTuesdayMorning); days.size() < 4;
       d = NextSettlementAfter(d)) {
    days.push_back(d);
  }
  ASSERT_LT(days[2] - thursday_close, 24 * kHour);
  Restart(kTuesdayMorning + 6 * 24 * kHour);
  list_expiring();
  for (size_t i = 0; i < days.size(); ++i) {
    engine->settlement_prices[{"DCE.m2201", days[i]}] = 3010 + 10.0 * i;
    if (i <= 2) engine->settlement_prices[{"DCE.m2202", days[i]}] = 3100 + 1.0 * i;
  }
  ASSERT_EQ(Login("u1", future::kBackendRelay, "纸盘模拟")->result_code, 0);

  std::vector<future::AccountHisRecord> records;
  exchange->GetAccountHisService()->QueryAccountHis(records, 0, INT64_MAX);
  std::vector<int64_t> snapshot_times;
  std::vector<double> balances;
  int expiry_closes = 0;
  for (const auto& record : records) {
    rapidjson::Document doc;
    doc.Parse(record.payload.c_str());
    ASSERT_TRUE(doc.IsObject()) << record.payload;
    if (record.kind == AccountHisService::kSnapshot) {
      if (doc["datetime"].GetInt64() == engine->now) continue;  // the opening state
      snapshot_times.push_back(doc["datetime"].GetInt64());
      balances.push_back(doc["snaps"]["u1"]["account"]["balance"].GetDouble());
    } else if (record.kind == AccountHisService::kTrade) {
      const auto& trade = doc["trade"];
      ASSERT_STREQ(trade["instrument_id"].GetString(), "m2202");
      EXPECT_EQ(trade["trade_date_time"].GetInt64(), days[2]);  // its last trading day
      EXPECT_EQ(trade["price"].GetDouble(), 3102);
      ++expiry_closes;
    }
  }
  EXPECT_EQ(expiry_closes, 1);
  EXPECT_EQ(snapshot_times, days);
  ASSERT_EQ(balances.size(), 4u);
  // Wednesday: both contracts moved one day; Friday: m2201 alone is left.
  EXPECT_NEAR(balances[1] - balances[0], 2 * 10 * 10 + 1 * 10 * 1, 1e-6);
  EXPECT_NEAR(balances[3] - balances[2], 2 * 10 * 10, 1e-6);
  EXPECT_FALSE(Latest<future::Position>("u1|0|DCE.m2202") &&
               Latest<future::Position>("u1|0|DCE.m2202")->sides[0].volume_his +
                       Latest<future::Position>("u1|0|DCE.m2202")->sides[0].volume_today >
                   0);
}

// Only the process that placed an order matches it, however marketable it is
// elsewhere; another takes it over once that process has gone.
TEST_F(SimExchangeTest, OrdersOfALiveOwnerAreNeverTakenOver) {
  auto other = StartOtherProcess(3000, 2999, 3001);
  ASSERT_EQ(other->login_code, 0);
  auto order = other->Buy(1, 2900);  // rests where the other process sees the market
  ASSERT_EQ(order->result_code, 0);
  other->Step();

  // Here the market has fallen through its price: a login and many steps
  // still leave it to its owner, as does a process that logs in later.
  engine->SetQuote("DCE.m2201", 2800, 2799, 2801);
  ASSERT_EQ(Login("u1", future::kBackendRelay, "纸盘模拟")->result_code, 0);
  Step(5);
  auto third = StartOtherProcess(2800, 2799, 2801);
  ASSERT_EQ(third->login_code, 0);
  third->Step(5);
  third.reset();
  Step(2);
  const std::string node = "u1|" + order->order_id;
  ASSERT_TRUE(Latest<future::Order>(node));
  EXPECT_EQ(Latest<future::Order>(node)->status, kAlive);
  EXPECT_FALSE(Latest<future::Position>("u1|0|DCE.m2201") &&
               Latest<future::Position>("u1|0|DCE.m2201")->sides[0].volume_today > 0);

  // Once it has gone, the order is taken over and fills here.
  other.reset();
  Step(3);
  EXPECT_EQ(Latest<future::Order>(node)->status, kFinished);
  EXPECT_EQ(Latest<future::Position>("u1|0|DCE.m2201")->sides[0].volume_today, 1);
}

// An order placed in the call auction waits for the open, in the process that
// placed it and in one that takes it over after that process has ended.
TEST_F(SimExchangeTest, AnAuctionOrderWaitsForTheOpenWhoeverMatchesIt) {
  const int64_t open = kTuesdayMorning + 3 * 60 * kNanosPerSecond;
  const PhaseAt auction{TradingPhase::kAuction, open};
  ASSERT_EQ(Login("u1", future::kBackendRelay, "纸盘模拟")->result_code, 0);
  auto other = StartOtherProcess(3000, 2999, 3001);
  ASSERT_EQ(other->login_code, 0);
  for (FakeEngine* e : {engine.get(), &other->engine}) e->phases["DCE.m2201"] = auction;
  auto order = other->Buy(1, 3001);  // marketable at the last session's close
  ASSERT_EQ(order->result_code, 0);
  const std::string node = "u1|" + order->order_id;
  auto filled = [&] { return Latest<future::Order>(node)->status == kFinished; };
  other->Step(3);
  Step(3);
  EXPECT_FALSE(filled()) << "matched by its own process before the open";

  // Its process ends before the open: taken over here, it still waits.
  other.reset();
  Step(3);
  EXPECT_FALSE(filled()) << "matched by the process that took it over before the open";

  engine->now = open;
  engine->phases.clear();
  Step(2);
  EXPECT_TRUE(filled());
  EXPECT_EQ(Latest<future::Position>("u1|0|DCE.m2201")->sides[0].volume_today, 1);
}

// Today's JSON file is imported once, with its position and funds, and kept
// renamed; a file with a wrong type in a known member stops the login.
TEST_F(SimExchangeTest, JsonPaperFilesAreImportedOnce) {
  testing::FakeMarket market;
  PaperAccount a;
  a.key = "u1";
  a.last_settlement = LastSettlementAtOrBefore(kTuesdayMorning);
  a.book = FuturesBook(5000000);
  InstrumentTerms terms;
  market.Terms("DCE.m2201", &terms);
  a.futures().Accept(testing::Limit("DCE.m2201", kBuy, kOpen, 2, 3001), terms, 5);
  a.futures().Match("0", market, 6);
  const std::string json = home + "/.lumora2/paper/futures-u1.json";
  SavePaperAccount(a, json);
  ASSERT_EQ(Login("u1", future::kBackendRelay, "纸盘模拟")->result_code, 0);
  EXPECT_EQ(Latest<future::Position>("u1|0|DCE.m2201")->sides[0].volume_today, 2);
  EXPECT_EQ(Account("u1")->pre_balance, 5000000);
  EXPECT_FALSE(std::filesystem::exists(json));
  EXPECT_TRUE(std::filesystem::exists(json + ".imported"));
  // A second login reads the store, not the file.
  SavePaperAccount(PaperAccount(), json);
  Restart(kTuesdayMorning + kHour);
  ASSERT_EQ(Login("u1", future::kBackendRelay, "纸盘模拟")->result_code, 0);
  EXPECT_EQ(Latest<future::Position>("u1|0|DCE.m2201")->sides[0].volume_today, 2);

  std::string text = SerializePaperAccount(a);
  text.replace(text.find("\"volume_today\":2"), 16, "\"volume_today\":\"2\"");
  const std::string bad = home + "/.lumora2/paper/futures-u2.json";
  {
    std::ofstream(bad) << text;
  }
  try {
    Login("u2", future::kBackendRelay, "纸盘模拟");
    ADD_FAILURE() << "logged in";
  } catch (const corvlib::Error& e) {
    EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadBytes(bad), text);
  EXPECT_FALSE(Account("u2"));
}

// A first login killed once the store had its first page (the switch to the
// write-ahead log, or the schema before the account's commit) leaves a store
// with no account: the next login imports the earlier file, futures or stocks.
TEST_F(SimExchangeTest, AnEarlierFileIsImportedIntoAStoreThatHoldsNoAccountYet) {
  struct Begun {
    const char* name;
    void (*make)(const std::string& store);
  };
  const Begun begun[] = {
      {"switched to its log",
       [](const std::string& store) {
         SqliteDb(store, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE).UseWalWithFullSync();
       }},
      {"its schema made",
       [](const std::string& store) {
         PaperAccount none;
         bool stored = true;
         PaperDb::Open(store, none, &stored);
       }},
  };
  for (const Begun& b : begun) {
    for (const bool stock : {false, true}) {
      SCOPED_TRACE(std::string(b.name) + (stock ? ", stocks" : ", futures"));
      const std::string key = (stock ? "s" : "f") + std::to_string(&b - begun);
      const std::string name = (stock ? "stock-" : "futures-") + key;
      const std::string json = home + "/.lumora2/paper/" + name + ".json";
      PaperAccount a;
      a.key = key;
      a.last_settlement = LastSettlementAtOrBefore(kTuesdayMorning);
      if (stock) {
        a.book = StockBook(500000);
      } else {
        a.book = FuturesBook(5000000);
      }
      SavePaperAccount(a, json);
      b.make(PaperDbPath(name));
      if (stock) {
        auto login = std::make_shared<security::ReqLogin>(key);
        login->backend_kind = security::kBackendSimSecurities;
        ASSERT_EQ(Send(login)->result_code, 0);
        EXPECT_EQ(Latest<security::Account>(key + "|CNY")->available, 500000);
      } else {
        ASSERT_EQ(Login(key, future::kBackendRelay, "纸盘模拟")->result_code, 0);
        EXPECT_EQ(Account(key)->balance, 5000000);
      }
      EXPECT_FALSE(std::filesystem::exists(json));
      EXPECT_TRUE(std::filesystem::exists(json + ".imported"));
    }
  }
}

}  // namespace
}  // namespace corvlib::exchange
