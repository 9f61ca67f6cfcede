#include "backtest/profit_report_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "corvlib/account_his_service.h"

namespace lumora2 {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;
// 2021-11-01 15:00:00 China time.
constexpr std::int64_t kNov1Close = 1635750000 * kSecond;
constexpr std::int64_t kDay = 86400 * kSecond;

std::string TradeJson(const std::string& offset, const std::string& direction, int volume,
                      double price, std::int64_t time) {
  return R"({"trade":{"seqno":1,"user_id":"sim","exchange_id":"DCE","instrument_id":"m2201",)"
         R"("order_id":"o","exchange_trade_id":"t","direction":")" +
         direction + R"(",)" + (offset.empty() ? "" : R"("offset":")" + offset + R"(",)") +
         R"("volume":)" + std::to_string(volume) + R"(,"price":)" + std::to_string(price) +
         R"(,"trade_date_time":)" + std::to_string(time) + R"(,"commission":1.5}})";
}

std::string SnapshotJson(std::int64_t time, double pre_balance, double balance,
                         const std::string& key = "sim", double market_value = 0) {
  return R"({"datetime":)" + std::to_string(time) + R"(,"snaps":{")" + key +
         R"(":{"account":{"pre_balance":)" + std::to_string(pre_balance) + R"(,"balance":)" +
         std::to_string(balance) + R"(,"available":)" + std::to_string(balance) +
         R"(,"market_value":)" + std::to_string(market_value) + R"(}}}})";
}

// A builder over a history written here; the report's lines are collected.
class ReportOf : public ::testing::Test {
 protected:
  std::shared_ptr<ProfitReport> Build(double init_balance, bool disable_print = false) {
    ProfitReportBuilder builder(
        &history_, [](const std::string&) -> std::optional<double> { return 10.0; }, disable_print,
        "sim", init_balance, [this](const std::string& line) { lines_.push_back(line); });
    return builder.Build();
  }
  void Snapshots(const std::vector<double>& balances) {
    // The first one is the opening state, which is never counted.
    double pre = balances.empty() ? 0 : balances.front();
    std::int64_t t = kNov1Close - kDay;
    for (double balance : balances) {
      history_.Append(corvlib::AccountHisService::kSnapshot, t, SnapshotJson(t, pre, balance));
      pre = balance;
      t += kDay;
    }
  }
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : lines_) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }

  corvlib::AccountHisService history_;
  std::vector<std::string> lines_;
};

TEST_F(ReportOf, PrintsTradesDaysAndSummaryInOrder) {
  Snapshots({10000000});
  history_.Append(3, kNov1Close - 3600 * kSecond,
                  TradeJson("kOpen", "kBuy", 2, 3500, kNov1Close - 3600 * kSecond + 500'000));
  history_.Append(3, kNov1Close - 60 * kSecond,
                  TradeJson("kClose", "kSell", 1, 3510, kNov1Close - 60 * kSecond));
  history_.Append(8, kNov1Close, SnapshotJson(kNov1Close, 10000000, 10000000));
  history_.Append(3, kNov1Close + kDay / 2,
                  TradeJson("kCloseToday", "kSell", 1, 3490, kNov1Close + kDay / 2));
  history_.Append(8, kNov1Close + kDay, SnapshotJson(kNov1Close + kDay, 10000000, 10000000));
  const auto report = Build(10000000);
  const std::vector<std::string> expected = {
      " INFO - 模拟交易成交记录",
      " INFO - 时间: 2021-11-01 14:00:00.000500, 合约: DCE.m2201, 开平:OPEN, 方向:BUY, 手数:2, "
      "价格:3500, 手续费:1.5",
      " INFO - 时间: 2021-11-01 14:59:00.000000, 合约: DCE.m2201, 开平:CLOSE, 方向:SELL, "
      "手数:1, 价格:3510, 手续费:1.5",
      " INFO - 时间: 2021-11-02 03:00:00.000000, 合约: DCE.m2201, 开平:CLOSETODAY, 方向:SELL, "
      "手数:1, 价格:3490, 手续费:1.5",
      " INFO - 模拟交易账户资金",
      " INFO - 日期: 2021-11-01, 账户权益: 10000000.000000, 可用资金:10000000.000000, "
      "浮动盈亏:0.000000, 持仓盈亏:0.000000, 平仓盈亏:0.000000, 市值:0.000000, "
      "保证金:0.000000, 手续费:0.000000, 风险度:0.000000",
      " INFO - 日期: 2021-11-02, 账户权益: 10000000.000000, 可用资金:10000000.000000, "
      "浮动盈亏:0.000000, 持仓盈亏:0.000000, 平仓盈亏:0.000000, 市值:0.000000, "
      "保证金:0.000000, 手续费:0.000000, 风险度:0.000000",
      "胜率:50%, 盈亏额比例:1, 收益率:0%, 年化收益率:0%, 最大回撤:0%, 年化夏普率:0",
  };
  EXPECT_EQ(lines_, expected);
  EXPECT_TRUE(report->ready);
  EXPECT_EQ(report->balance, 10000000);
  EXPECT_EQ(report->profit_value, 100);
  EXPECT_EQ(report->loss_value, -100);
}

TEST_F(ReportOf, DisablePrintStillBuildsTheReport) {
  Snapshots({100, 120, 90, 130});
  const auto report = Build(100, /*disable_print=*/true);
  EXPECT_TRUE(lines_.empty());
  EXPECT_TRUE(report->ready);
  EXPECT_DOUBLE_EQ(report->max_drawdown, 0.25);
  EXPECT_DOUBLE_EQ(report->ror, 0.3);
}

TEST_F(ReportOf, CountsEverySnapshotButTheFirst) {
  struct Case {
    std::vector<double> balances;
    std::size_t days;
    double balance, max_drawdown, ror;
  };
  for (const Case& c : std::vector<Case>{
           {{}, 0, 100, 0, 0},
           {{110}, 0, 100, 0, 0},
           {{100, 120}, 1, 120, 0, 0.2},
           {{100, 120, 90, 130}, 3, 130, 0.25, 0.3},
           {{100, 50, 0}, 2, 0, 1, -1},
           // A loss on the first day counts from the initial balance.
           {{100, 90}, 1, 90, 0.1, -0.1},
           {{100, 80, 120}, 2, 120, 0.2, 0.2},
       }) {
    SCOPED_TRACE(c.balances.size());
    history_.Clear();
    lines_.clear();
    Snapshots(c.balances);
    const auto report = Build(100);
    EXPECT_EQ(LinesStartingWith(" INFO - 日期: ").size(), c.days);
    EXPECT_DOUBLE_EQ(report->balance, c.balance);
    EXPECT_DOUBLE_EQ(report->max_drawdown, c.max_drawdown);
    EXPECT_DOUBLE_EQ(report->ror, c.ror);
  }
}

TEST_F(ReportOf, DayYieldCountsTheOptionsHeldOvernight) {
  // Day 1 buys an option worth 20 out of 100; day 2 starts from 80 without
  // it (yesterday's equity leaves options out) and closes at 110 with it.
  const std::int64_t t0 = kNov1Close - kDay;
  history_.Append(8, t0, SnapshotJson(t0, 100, 100));
  history_.Append(8, kNov1Close, SnapshotJson(kNov1Close, 100, 100, "sim", 20));
  history_.Append(8, kNov1Close + kDay, SnapshotJson(kNov1Close + kDay, 80, 110, "sim", 20));
  const auto report = Build(100, /*disable_print=*/true);
  // Yields 0 and 0.1 (110 against the 100 held at the day before's close),
  // not 0.375 against 80.
  const double mean = 0.05, sd = std::sqrt(0.005);
  EXPECT_NEAR(report->sharpe_ratio, std::sqrt(250.0) * (mean - 0.0001) / sd, 1e-9);
  EXPECT_NEAR(report->ror, 0.1, 1e-12);
}

TEST_F(ReportOf, ReadsPayloadsLeniently) {
  Snapshots({100});
  // Offset texts: close today is a close; a missing or unknown one stays open.
  history_.Append(3, kNov1Close, TradeJson("kCloseToday", "kSell", 1, 3600, kNov1Close));
  history_.Append(3, kNov1Close, TradeJson("", "kBuy", 1, 3500, kNov1Close));
  history_.Append(3, kNov1Close, TradeJson("kSomething", "kBuy", 1, 3500, kNov1Close));
  // A byte-order mark reads like the text without it.
  history_.Append(3, kNov1Close,
                  "\xEF\xBB\xBF" + TradeJson("kClose", "kSell", 1, 3400, kNov1Close));
  // Not JSON: a trade with initial values, which lands in the open list.
  history_.Append(3, kNov1Close, "{not json");
  // Other kinds are no trades and no snapshots.
  history_.Append(5, kNov1Close, SnapshotJson(kNov1Close, 1, 1));
  // A snapshot of another account counts as an all-zero account.
  history_.Append(8, kNov1Close, SnapshotJson(kNov1Close, 100, 50, "other"));
  const auto report = Build(100);
  const auto trades = LinesStartingWith(" INFO - 时间: ");
  ASSERT_EQ(trades.size(), 5u);
  EXPECT_NE(trades[0].find("开平:CLOSETODAY, 方向:SELL"), std::string::npos);
  EXPECT_NE(trades[1].find("开平:OPEN, 方向:BUY"), std::string::npos);
  EXPECT_NE(trades[2].find("开平:OPEN, 方向:BUY"), std::string::npos);
  EXPECT_NE(trades[3].find("开平:CLOSE, 方向:SELL, 手数:1, 价格:3400"), std::string::npos);
  EXPECT_EQ(trades[4],
            " INFO - 时间: 1970-01-01 08:00:00.000000, 合约: ., 开平:OPEN, 方向:BUY, 手数:0, "
            "价格:0, 手续费:0");
  // Both closes paired with the two BUY opens of DCE.m2201, oldest first.
  EXPECT_EQ(report->profit_volumes, 1);
  EXPECT_EQ(report->profit_value, 1000);
  EXPECT_EQ(report->loss_volumes, 1);
  EXPECT_EQ(report->loss_value, -1000);
  const auto days = LinesStartingWith(" INFO - 日期: ");
  ASSERT_EQ(days.size(), 1u);
  EXPECT_NE(days[0].find("账户权益: 0.000000, 可用资金:0.000000"), std::string::npos);
  EXPECT_EQ(report->balance, 0);
}

}  // namespace
}  // namespace lumora2
