/*
 * Pins the exact text that WebDataToJson writes for a WebData snapshot and that ChartSerialsToJson
 * writes for candle series. Each Case fills a fresh WebData keyed "k" through its fill function.
 * The result is compared with Expected::Text, which builds the rtn_data message from default empty
 * parts, so a case states only what it changes. The cases cover string escaping, repeated keys,
 * member order, dropping non-finite numbers, sums over position sides, code tables and null for
 * empty handles. Two further tests check that copies share records and that charts stay out of the
 * snapshot.
 */
#include "webgui/web_data_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "webgui/chart_serials.h"
#include "webgui/web_data.h"

namespace lumora2 {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The action as a fresh WebData writes it: every text empty and both statuses false.
const char kEmptyAction[] =
    R"({"mode":"","md_url_status":false,"td_url_status":false,"user_name":"","account_id":"",)"
    R"("account_key":"","broker_id":"","file_path":"","file_name":""})";
// A fresh WebData("k") holds one trade under "k" with a single empty CNY account.
const char kEmptyTrade[] = R"({"k":{"accounts":{"CNY":{}}}})";
const char kZeroBacktest[] = R"({"start_dt":0,"end_dt":0,"current_dt":0})";

// The whole message, with the parts that a case changes.
struct Expected {
  std::string trade = kEmptyTrade;
  std::string action = kEmptyAction;
  std::string subscribed = "[]";
  std::string backtest = kZeroBacktest;
  std::string snapshots = "{}";

  // Fixed member order: changed, action, trade, subscribed, _lumora_backtest, snapshots, all in
  // the one element of data.
  std::string Text() const {
    return R"({"aid":"rtn_data","data":[{"changed":false,"action":)" + action + R"(,"trade":)" +
           trade + R"(,"subscribed":)" + subscribed + R"(,"_lumora_backtest":)" + backtest +
           R"(,"snapshots":)" + snapshots + "}]}";
  }
};

// at() throws on a missing key, so these helpers need a WebData built with key "k" and its CNY
// account still present.
WebTrade& TradeOf(WebData& data) { return *data.trade.at("k"); }
WebAccount& AccountOf(WebData& data) { return *TradeOf(data).accounts.at("CNY"); }

// Values 1..16 in the order the page's keys list them, so a swapped field shows.
std::shared_ptr<corvlib::future::Account> NumberedAccount() {
  auto a = std::make_shared<corvlib::future::Account>();
  a->pre_balance = 1;
  // balance and available break the 1..16 count: a large value and a fraction show how doubles are
  // formatted, always with a fractional part such as .0.
  a->balance = 10000000.0;
  a->client_equity = 3;
  a->available = 0.5;
  a->float_profit = 5;
  a->position_profit = 6;
  a->close_profit = 7;
  a->frozen_margin = 8;
  a->margin = 9;
  a->frozen_commission = 10;
  a->commission = 11;
  a->frozen_premium = 12;
  a->premium = 13;
  a->deposit = 14;
  a->withdraw = 15;
  a->risk_ratio = 16;
  return a;
}
const char kNumberedAccount[] =
    R"({"currency":"CNY","pre_balance":1.0,"balance":10000000.0,"client_equity":3.0,)"
    R"("available":0.5,"float_profit":5.0,"position_profit":6.0,"close_profit":7.0,)"
    R"("frozen_margin":8.0,"margin":9.0,"frozen_commission":10.0,"commission":11.0,)"
    R"("frozen_premium":12.0,"premium":13.0,"deposit":14.0,"withdraw":15.0,"risk_ratio":16.0})";

std::shared_ptr<ProfitReport> ReadyReport() {
  // Marked ready so the report is written; the case that leaves an account without a report shows
  // it is otherwise omitted.
  auto r = MakeProfitReport();
  r->ready = true;
  r->annual_yield = 0.25;
  r->balance = 2;
  r->init_balance = 3;
  r->loss_value = -4;
  r->loss_volumes = 5;
  r->max_drawdown = 0.125;
  r->profit_loss_ratio = 7;
  r->profit_value = 8;
  r->profit_volumes = 9;
  r->ror = 10;
  r->sharpe_ratio = 11;
  r->winning_rate = 0.75;
  r->lumora2_punchline = "稳";
  return r;
}
const char kReadyReport[] =
    R"({"annual_yield":0.25,"balance":2.0,"init_balance":3.0,"loss_value":-4.0,)"
    R"("loss_volumes":5.0,"max_drawdown":0.125,"profit_loss_ratio":7.0,"profit_value":8.0,)"
    R"("profit_volumes":9.0,"ror":10.0,"sharpe_ratio":11.0,"winning_rate":0.75,)"
    R"("lumora2_punchline":"稳"})";

std::string AccountsOnly(const std::string& account) {
  return R"({"k":{"accounts":{"CNY":)" + account + "}}}";
}

struct Case {
  const char* name;
  std::function<void(WebData&)> fill;
  Expected expected;
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  cases.push_back({"fresh snapshot", [](WebData&) {}, {}});

  {
    Expected e;
    e.action =
        R"({"mode":"backtest","md_url_status":false,"td_url_status":true,"user_name":"",)"
        R"("account_id":"u1","account_key":"k","broker_id":"b","file_path":"a\"b\\c\nd\u0001/é",)"
        R"("file_name":"策略.py"})";
    // Instants are written as plain integers, including -1 and the largest int64.
    e.backtest = R"({"start_dt":1609459200000000000,"end_dt":-1,"current_dt":9223372036854775807})";
    cases.push_back({"action texts escaped, backtest instants",
                     [](WebData& d) {
                       d.action->mode = "backtest";
                       d.action->td_url_status = true;
                       d.action->account_id = "u1";
                       d.action->account_key = "k";
                       d.action->broker_id = "b";
                       d.action->file_path = "a\"b\\c\nd\x01/é";
                       d.action->file_name = "策略.py";
                       d.backtest->start_dt = 1609459200000000000;
                       d.backtest->end_dt = -1;
                       d.backtest->current_dt = std::numeric_limits<int64_t>::max();
                     },
                     e});
  }

  {
    Expected e;
    // The symbol set comes out sorted, so DCE.m2105 precedes SHFE.cu2101 although it was inserted
    // second. Next come the serials, then the web serials, each written as symbol and dur_nano
    // pairs under repeated keys. An empty Subscribed gives {} and a null handle gives null.
    e.subscribed =
        R"([{"symbol":"DCE.m2105","symbol":"SHFE.cu2101","symbol":"SHFE.au2106",)"
        R"("dur_nano":60000000000,"symbol":"DCE.m2105","dur_nano":86400000000000},{},null])";
    cases.push_back({"subscribed keys repeat: sorted quotes, then both serial lists",
                     [](WebData& d) {
                       auto s = std::make_shared<Subscribed>();
                       s->symbols.insert("SHFE.cu2101");
                       s->symbols.insert("DCE.m2105");
                       s->serials.push_back({"SHFE.au2106", 60000000000});
                       s->web_serials.push_back({"DCE.m2105", 86400000000000});
                       d.subscribed = {s, std::make_shared<Subscribed>(), nullptr};
                     },
                     e});
  }

  {
    Expected e;
    e.trade = AccountsOnly(kNumberedAccount);
    cases.push_back({"account before the report is ready",
                     [](WebData& d) { AccountOf(d).account = NumberedAccount(); }, e});
  }

  {
    Expected e;
    std::string account = kNumberedAccount;
    // pop_back drops the account's closing brace so the report can be appended as its last member.
    account.pop_back();
    e.trade = AccountsOnly(account + R"(,"_lumora_stat":)" + kReadyReport + "}");
    cases.push_back({"ready report is the account's last member",
                     [](WebData& d) {
                       AccountOf(d).account = NumberedAccount();
                       AccountOf(d).report = ReadyReport();
                     },
                     e});
  }

  {
    Expected e;
    // The report is written only inside an account record; without one, CNY stays {}.
    cases.push_back({"a ready report without an account record leaves {}",
                     [](WebData& d) { AccountOf(d).report = ReadyReport(); }, e});
  }

  {
    Expected e;
    // balance, available and risk_ratio vanish from the account, and sharpe_ratio and winning_rate
    // from the report, with their keys. A NaN with its sign flipped is dropped as well.
    e.trade = AccountsOnly(
        R"({"currency":"CNY","pre_balance":1.0,"client_equity":3.0,"float_profit":5.0,)"
        R"("position_profit":6.0,"close_profit":7.0,"frozen_margin":8.0,"margin":9.0,)"
        R"("frozen_commission":10.0,"commission":11.0,"frozen_premium":12.0,"premium":13.0,)"
        R"("deposit":14.0,"withdraw":15.0,"_lumora_stat":{"annual_yield":0.25,)"
        R"("balance":2.0,"init_balance":3.0,"loss_value":-4.0,"loss_volumes":5.0,)"
        R"("max_drawdown":0.125,"profit_loss_ratio":7.0,"profit_value":8.0,)"
        R"("profit_volumes":9.0,"ror":10.0,"lumora2_punchline":"稳"}})");
    cases.push_back({"NaN and infinities are left out with their keys",
                     [](WebData& d) {
                       auto a = NumberedAccount();
                       a->balance = kNaN;
                       a->available = kInf;
                       a->risk_ratio = -kInf;
                       auto r = ReadyReport();
                       r->sharpe_ratio = -kNaN;
                       r->winning_rate = kInf;
                       AccountOf(d).account = a;
                       AccountOf(d).report = r;
                     },
                     e});
  }

  {
    Expected e;
    // Volumes and profits are summed over all four sides. pos_long = 1+2+10+20 = 33 and pos_short
    // = 3+4+5+6 = 18. float_profit = 7+100+13+1000 = 1120, position_profit = 8+200+14+2000 = 2222
    // and close_profit = 9+300+15+3000 = 3324. Prices and costs come from the first long and first
    // short sides only, so l2's 99 is ignored and the short NaN prices are dropped. The null
    // position is written as null.
    e.trade = R"({"k":{"accounts":{"CNY":{}},"positions":{"SHFE.cu2101":{"exchange_id":"SHFE",)"
              R"("instrument_id":"cu2101","pos_long_his":1,"pos_long_today":2,"pos_short_his":3,)"
              R"("pos_short_today":4,"open_price_long":3.5,"open_cost_long":4.0,)"
              R"("open_cost_short":11.0,"position_price_long":5.0,"position_cost_long":6.0,)"
              R"("position_cost_short":12.0,"float_profit_long":7.0,"float_profit_short":13.0,)"
              R"("float_profit":1120.0,"position_profit_long":8.0,"position_profit_short":14.0,)"
              R"("position_profit":2222.0,"pos_long":33,"pos_short":18,"close_profit":3324.0},)"
              R"("SHFE.zn2101":null}}})";
    cases.push_back({"position: first sides, sums over four, NaN short prices left out",
                     [](WebData& d) {
                       using P = corvlib::future::Position;
                       auto p = std::make_shared<P>();
                       p->exchange_id = "SHFE";
                       p->instrument_id = "cu2101";
                       auto& l1 = p->sides[P::kLong1];
                       l1.volume_his = 1, l1.volume_today = 2, l1.open_price = 3.5;
                       l1.open_cost = 4, l1.position_price = 5, l1.position_cost = 6;
                       l1.float_profit = 7, l1.position_profit = 8, l1.close_profit = 9;
                       auto& l2 = p->sides[P::kLong2];
                       l2.volume_his = 10, l2.volume_today = 20, l2.float_profit = 100;
                       l2.position_profit = 200, l2.close_profit = 300, l2.open_price = 99;
                       auto& s1 = p->sides[P::kShort1];
                       s1.volume_his = 3, s1.volume_today = 4, s1.open_price = kNaN;
                       s1.position_price = kNaN, s1.open_cost = 11, s1.position_cost = 12;
                       s1.float_profit = 13, s1.position_profit = 14, s1.close_profit = 15;
                       auto& s2 = p->sides[P::kShort2];
                       s2.volume_his = 5, s2.volume_today = 6, s2.float_profit = 1000;
                       s2.position_profit = 2000, s2.close_profit = 3000;
                       TradeOf(d).positions["SHFE.cu2101"] = p;
                       TradeOf(d).positions["SHFE.zn2101"] = nullptr;
                     },
                     e});
  }

  {
    Expected e;
    e.trade =
        R"({"k":{"accounts":{"CNY":{}},"orders":{"k|o1":{"order_id":"o1",)"
        R"("exchange_order_id":"x1","exchange_id":"SHFE","instrument_id":"cu2101",)"
        R"("volume_orign":3,"volume_left":1,"limit_price":50010.5,)"
        R"("insert_date_time":1609459200000000001,"last_msg":"全部成交","direction":"UNKNOWN",)"
        R"("offset":"UNKNOWN","status":"FINISHED"},"k|o2":{"order_id":"o2",)"
        R"("exchange_order_id":"","exchange_id":"","instrument_id":"","volume_orign":0,)"
        R"("volume_left":0,"limit_price":0.0,"insert_date_time":0,"last_msg":"",)"
        R"("direction":"BUY","offset":"CLOSETODAY","status":"ALIVE"},"k|o3":{"order_id":"o3",)"
        R"("exchange_order_id":"","exchange_id":"","instrument_id":"","volume_orign":0,)"
        R"("volume_left":0,"insert_date_time":0,"last_msg":"","direction":"UNKNOWN",)"
        R"("offset":"UNKNOWN","status":"UNKNOWN"}}}})";
    cases.push_back({"orders: table texts, unlisted codes UNKNOWN",
                     [](WebData& d) {
                       corvlib::future::Order o1;  // direction 2, offset 6 by default
                       o1.order_id = "o1";
                       o1.exchange_order_id = "x1";
                       o1.exchange_id = "SHFE";
                       o1.instrument_id = "cu2101";
                       o1.volume_orign = 3;
                       o1.volume_left = 1;
                       o1.limit_price = 50010.5;
                       o1.insert_date_time = 1609459200000000001;
                       o1.last_msg = "全部成交";
                       o1.status = 1;
                       corvlib::future::Order o2;
                       o2.order_id = "o2";
                       o2.direction = 0;
                       o2.offset = 2;
                       corvlib::future::Order o3;
                       o3.order_id = "o3";
                       o3.direction = 5;
                       o3.offset = 3;
                       o3.status = 7;
                       o3.limit_price = kInf;
                       auto& orders = TradeOf(d).orders;
                       orders["k|o3"] = std::make_shared<corvlib::future::Order>(o3);
                       orders["k|o1"] = std::make_shared<corvlib::future::Order>(o1);
                       orders["k|o2"] = std::make_shared<corvlib::future::Order>(o2);
                     },
                     e});
  }

  {
    Expected e;
    e.trade =
        R"({"k":{"accounts":{"CNY":{}},"trades":{"t1|x1":{"order_id":"o1","trade_id":"t1",)"
        R"("exchange_trade_id":"t1","exchange_id":"SHFE","instrument_id":"cu2101",)"
        R"("price":50010.0,"volume":2,"commission":0.25,"trade_date_time":1609459200000000002,)"
        R"("direction":"SELL","offset":"CLOSE"}}}})";
    cases.push_back({"trade: its trade id under both keys",
                     [](WebData& d) {
                       auto t = std::make_shared<corvlib::future::Trade>();
                       t->order_id = "o1";
                       t->exchange_trade_id = "t1";
                       t->exchange_order_id = "x1";
                       t->exchange_id = "SHFE";
                       t->instrument_id = "cu2101";
                       t->price = 50010.0;
                       t->volume = 2;
                       t->commission = 0.25;
                       t->trade_date_time = 1609459200000000002;
                       t->direction = 1;
                       t->offset = 1;
                       TradeOf(d).trades["t1|x1"] = t;
                     },
                     e});
  }

  {
    Expected e;
    // The null trade "j" sorts before "k". The snapshot holds the same CNY account pointer and
    // writes the same {}, and a null snapshot is null.
    e.trade = R"({"j":null,"k":{"accounts":{"CNY":{},"USD":null}}})";
    e.action = "null";
    e.backtest = "null";
    e.snapshots = R"({"1609459200000000000":{"accounts":{"CNY":{}}},"2":null})";
    cases.push_back({"empty handles are null; snapshots share the account",
                     [](WebData& d) {
                       d.action = nullptr;
                       d.backtest = nullptr;
                       d.trade["j"] = nullptr;
                       TradeOf(d).accounts["USD"] = nullptr;
                       auto snapshot = std::make_shared<WebTrade>();
                       snapshot->accounts = {{"CNY", TradeOf(d).accounts.at("CNY")}};
                       d.snapshots["1609459200000000000"] = snapshot;
                       d.snapshots["2"] = nullptr;
                       d.state = 2;  // never written
                     },
                     e});
  }
  return cases;
}

TEST(WebDataToJson, WritesTheExactMessage) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // A new WebData for each case, so no fill leaks into the next one.
    WebData data("k");
    c.fill(data);
    EXPECT_EQ(WebDataToJson(data), c.expected.Text());
  }
}

TEST(WebDataToJson, CopiesShareRecordsAndWriteTheSame) {
  WebData data("k");
  AccountOf(data).account = NumberedAccount();
  const WebData copy = data;
  // The copy holds the same trade pointer rather than a duplicate, so both write identical text.
  EXPECT_EQ(copy.trade.at("k"), data.trade.at("k"));
  EXPECT_EQ(WebDataToJson(copy), WebDataToJson(data));
}

// The candles go in a message of their own; the snapshot's text is as it was.
TEST(ChartSerialsToJson, OneArrayPerCandleAndNullForNoFigure) {
  auto serial = std::make_shared<ChartSerial>();
  serial->symbol = "DCE.m2201";
  serial->dur_nano = 60000000000;
  serial->candles = {{7, 1635696000000000000, 3350.0, 3352.5, 3349.0, 3351.0, 12.0},
                     {8, 1635696060000000000, 3351.0, 3351.0, 3351.0, 3351.0,
                      std::numeric_limits<double>::quiet_NaN()}};
  // A NaN volume becomes null here, whereas the snapshot drops non-finite values. The null serial
  // is skipped entirely, and a default serial writes an empty symbol, zero duration and no
  // candles.
  EXPECT_EQ(ChartSerialsToJson({serial, nullptr, std::make_shared<ChartSerial>()}),
            R"({"aid":"lumora_klines","data":[{"symbol":"DCE.m2201","dur_nano":60000000000,)"
            R"("candles":[[7,1635696000000000000,3350.0,3352.5,3349.0,3351.0,12.0],)"
            R"([8,1635696060000000000,3351.0,3351.0,3351.0,3351.0,null]]},)"
            R"({"symbol":"","dur_nano":0,"candles":[]}]})");
  // Setting charts must not change WebDataToJson, because candles travel only in their own
  // lumora_klines message.
  WebData data("key");
  const std::string before = WebDataToJson(data);
  data.charts = {serial};
  EXPECT_EQ(WebDataToJson(data), before);
}

}  // namespace
}  // namespace lumora2
