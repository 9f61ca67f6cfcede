/*
 * Tests three things. MatchTrades pairs each closing trade with opening trades of the same symbol
 * and adds the winning and losing volumes and values into a ProfitReport. ProfitReport::Compute
 * turns a balance and daily yields into return, annual yield, Sharpe ratio, winning rate and
 * profit/loss ratio. The summary and number formatters render those figures as text. The pairing
 * and Compute tests are tables of cases run under SCOPED_TRACE, so a failure names its case.
 */
#include "backtest/profit_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backtest/profit_report_builder.h"

namespace lumora2 {
namespace {

// Splits the symbol at its first dot into exchange and instrument. trading_day is left at its
// default, so only trades passed through OnDay carry a day.
corvlib::future::Trade MakeTrade(const std::string& symbol, int32_t direction, int32_t offset,
                                 int32_t volume, double price) {
  corvlib::future::Trade t;
  const auto dot = symbol.find('.');
  t.exchange_id = symbol.substr(0, dot);
  t.instrument_id = symbol.substr(dot + 1);
  t.direction = direction;
  t.offset = offset;
  t.volume = volume;
  t.price = price;
  return t;
}

// Takes the trade by value and returns the copy with its day set, so it can wrap MakeTrade inline.
corvlib::future::Trade OnDay(corvlib::future::Trade t, const char* day) {
  t.trading_day = day;
  return t;
}

// The closing-BUY case below passes the literal 2 as its offset, which is kCloseToday.
constexpr int32_t kBuy = 0, kSell = 1, kOpen = 0, kClose = 1, kCloseToday = 2;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct PairingCase {
  const char* name;
  std::vector<corvlib::future::Trade> opens;
  std::vector<ClosingTrade> closes;
  // Expected totals after matching. loss_value is the sum of the losing pairs' values, so it is
  // zero or negative.
  double profit_volumes, profit_value, loss_volumes, loss_value;
};

TEST(MatchTrades, PairsFirstInFirstOut) {
  const std::map<std::string, double> multiples = {{"DCE.m2201", 10}, {"SHFE.cu2201", 5}};
  // A symbol missing from the map yields nullopt, which is how the CZCE case checks that a close
  // without a multiple stays unpaired.
  const VolumeMultipleOf multiple_of = [&](const std::string& s) -> std::optional<double> {
    auto it = multiples.find(s);
    if (it == multiples.end()) return std::nullopt;
    return it->second;
  };
  // A pair's value is the price difference times the paired volume times the multiple. In the
  // first case, an open of 2 at 3500 and closes at 3510 and 3490 with multiple 10 give +100 and
  // -100. In the two-symbol case, the m closes pair 3550 with 3500 (+500), then 3650 with 3600
  // (+500) and with 3700 (-500). The cu closes at 90 and 110 against 100 with multiple 5 give -50
  // and +50.
  const std::vector<PairingCase> cases = {
      {"one winning and one losing contract",
       {MakeTrade("DCE.m2201", kBuy, kOpen, 2, 3500)},
       {MakeTrade("DCE.m2201", kSell, kClose, 1, 3510),
        MakeTrade("DCE.m2201", kSell, kClose, 1, 3490)},
       1,
       100,
       1,
       -100},
      {"a two-lot close pairs with both opens, oldest first",
       {MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3500), MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3520)},
       {MakeTrade("DCE.m2201", kSell, kClose, 2, 3510)},
       1,
       100,
       1,
       -100},
      {"a used-up open adds nothing to a later close",
       {MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3500), MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3600)},
       {MakeTrade("DCE.m2201", kSell, kClose, 1, 3550),
        MakeTrade("DCE.m2201", kSell, kClose, 1, 3550)},
       1,
       500,
       1,
       -500},
      {"a closing BUY pairs only with opening SELLs of its symbol",
       {MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3000),
        MakeTrade("SHFE.cu2201", kSell, kOpen, 1, 100),
        MakeTrade("DCE.m2201", kSell, kOpen, 1, 3500)},
       {MakeTrade("DCE.m2201", kBuy, 2, 1, 3400)},
       1,
       1000,
       0,
       0},
      {"equal prices win",
       {MakeTrade("DCE.m2201", kSell, kOpen, 3, 3500)},
       {MakeTrade("DCE.m2201", kBuy, kClose, 3, 3500)},
       3,
       0,
       0,
       0},
      {"a NaN price loses",
       {MakeTrade("DCE.m2201", kBuy, kOpen, 1, kNaN)},
       {MakeTrade("DCE.m2201", kSell, kClose, 1, 3500)},
       0,
       0,
       1,
       kNaN},
      {"a close without a volume multiple stays unpaired",
       {MakeTrade("CZCE.SR201", kBuy, kOpen, 1, 5000)},
       {MakeTrade("CZCE.SR201", kSell, kClose, 1, 5100)},
       0,
       0,
       0,
       0},
      {"closes of two symbols take turns, each from its own oldest open",
       {MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3500), MakeTrade("SHFE.cu2201", kBuy, kOpen, 2, 100),
        MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3600), MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3700)},
       {MakeTrade("DCE.m2201", kSell, kClose, 1, 3550),
        MakeTrade("SHFE.cu2201", kSell, kClose, 1, 90),
        MakeTrade("DCE.m2201", kSell, kClose, 2, 3650),
        MakeTrade("SHFE.cu2201", kSell, kClose, 1, 110)},
       3,
       500 + 500 + 50,
       2,
       -50 - 500},
      // On SHFE a CLOSETODAY takes the lot opened on its own day, a CLOSE
      // the older one, whatever their order in the list.
      {"SHFE CLOSETODAY pairs with today's open",
       {OnDay(MakeTrade("SHFE.cu2201", kBuy, kOpen, 1, 60000), "1"),
        OnDay(MakeTrade("SHFE.cu2201", kBuy, kOpen, 1, 60060), "2")},
       {OnDay(MakeTrade("SHFE.cu2201", kSell, kCloseToday, 1, 60050), "2")},
       0,
       0,
       1,
       -50},
      {"SHFE CLOSE pairs with yesterday's open",
       {OnDay(MakeTrade("SHFE.cu2201", kBuy, kOpen, 1, 60000), "1"),
        OnDay(MakeTrade("SHFE.cu2201", kBuy, kOpen, 1, 60060), "2")},
       {OnDay(MakeTrade("SHFE.cu2201", kSell, kClose, 1, 60050), "2")},
       1,
       250,
       0,
       0},
      {"SHFE CLOSETODAY of a later day skips yesterday's open, left to a CLOSE",
       {OnDay(MakeTrade("SHFE.cu2201", kBuy, kOpen, 1, 60000), "1"),
        OnDay(MakeTrade("SHFE.cu2201", kBuy, kOpen, 1, 60060), "2")},
       {OnDay(MakeTrade("SHFE.cu2201", kSell, kCloseToday, 1, 60100), "2"),
        OnDay(MakeTrade("SHFE.cu2201", kSell, kClose, 1, 59990), "3")},
       1,
       200,
       1,
       -50},
      {"DCE CLOSE pairs oldest first across days",
       {OnDay(MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3500), "1"),
        OnDay(MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3520), "2")},
       {OnDay(MakeTrade("DCE.m2201", kSell, kClose, 1, 3510), "2")},
       1,
       100,
       0,
       0},
      // The account closed one of yesterday's lots and one of today's, the
      // oldest open being held back by a resting close.
      {"a close that names its lots pairs with them, not with the oldest opens",
       {OnDay(MakeTrade("DCE.m2201", kBuy, kOpen, 2, 3500), "1"),
        OnDay(MakeTrade("DCE.m2201", kBuy, kOpen, 1, 3560), "2")},
       {ClosingTrade(OnDay(MakeTrade("DCE.m2201", kSell, kClose, 2, 3550), "2"),
                     {{1, 3500}, {1, 3560}})},
       1,
       500,
       1,
       -100},
      {"a close without an open pairs with nothing",
       {},
       {MakeTrade("DCE.m2201", kSell, kClose, 1, 3500)},
       0,
       0,
       0,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfitReport report;
    // Each case starts from a fresh report, because MatchTrades adds into the totals it is given.
    MatchTrades(c.opens, c.closes, multiple_of, report);
    EXPECT_EQ(report.profit_volumes, c.profit_volumes);
    EXPECT_DOUBLE_EQ(report.profit_value, c.profit_value);
    EXPECT_EQ(report.loss_volumes, c.loss_volumes);
    // NaN never compares equal, so a NaN expectation is checked with isnan instead.
    if (std::isnan(c.loss_value)) {
      EXPECT_TRUE(std::isnan(report.loss_value));
    } else {
      EXPECT_DOUBLE_EQ(report.loss_value, c.loss_value);
    }
  }
}

struct ComputeCase {
  const char* name;
  std::vector<double> yields;
  double balance;
  double ror, annual_yield, sharpe_ratio;
};

// ror is balance/init - 1, so 1100/1000 gives 0.1. The annual yield is (1+ror)^(250/n) - 1 for n
// daily yields, so n=100 gives exponent 2.5. Sharpe is sqrt(250) times the mean less 0.0001,
// divided by the sample deviation, and is 0 when there is no spread. In the spread case each
// squared deviation is 1e-6, summing to 2e-6 over n-1 = 1.
TEST(ProfitReportCompute, ReturnsAnnualYieldAndSharpe) {
  const double init = 1000;
  // Daily yields whose mean is 0.001 and sample deviation 0.001.
  const std::vector<double> spread = {0.0, 0.002};
  const std::vector<ComputeCase> cases = {
      {"no counted day: nothing earned, nothing lost", {}, 0, 0, 0, 0},
      {"one day: no spread, Sharpe 0", {0.1}, 1100, 0.1, std::pow(1.1, 250.0) - 1, 0},
      {"100 days: exponent 2.5", std::vector<double>(100, 0.0), 1100, 0.1, std::pow(1.1, 2.5) - 1,
       0},
      {"250 days: the annual yield is the return", std::vector<double>(250, 0.0), 1100, 0.1, 0.1,
       0},
      {"300 days: exponent 250/300", std::vector<double>(300, 0.0), 1100, 0.1,
       std::pow(1.1, 250.0 / 300) - 1, 0},
      {"two days with a spread", spread, 1002, 0.002, std::pow(1.002, 125.0) - 1,
       std::sqrt(250.0) * (0.001 - 0.0001) / std::sqrt(0.000002)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfitReport report;
    report.init_balance = init;
    report.balance = c.balance;
    report.Compute(c.yields);
    EXPECT_TRUE(report.ready);
    EXPECT_NEAR(report.ror, c.ror, 1e-12);
    // A relative tolerance is used because 1.1^250 is far too large for an absolute 1e-9.
    EXPECT_NEAR(report.annual_yield, c.annual_yield, 1e-9 * std::max(1.0, c.annual_yield));
    EXPECT_NEAR(report.sharpe_ratio, c.sharpe_ratio, 1e-9);
    // With no days, Compute puts balance back to init even though the case sets it to 0.
    if (c.yields.empty()) EXPECT_EQ(report.balance, init);
  }
}

// The winning rate is profit volumes over all paired volumes. The ratio compares average profit
// per volume with average loss per volume, so 300/2 = 150 against 50/1 gives 3. When either side
// has no volume, the ratio is 0.
TEST(ProfitReportCompute, WinningRateAndProfitLossRatio) {
  struct Case {
    double profit_volumes, profit_value, loss_volumes, loss_value, winning_rate, ratio;
  };
  for (const Case& c : std::vector<Case>{{1, 100, 1, -100, 0.5, 1},
                                         {2, 300, 1, -50, 2.0 / 3, 3},
                                         {0, 0, 0, 0, 0, 0},
                                         {3, 30, 0, 0, 1, 0},
                                         {0, 0, 2, -10, 0, 0}}) {
    ProfitReport report;
    report.init_balance = report.balance = 1;
    report.profit_volumes = c.profit_volumes;
    report.profit_value = c.profit_value;
    report.loss_volumes = c.loss_volumes;
    report.loss_value = c.loss_value;
    // balance equals init, so ror is 0 and no day feeds the yield figures.
    report.Compute({});
    EXPECT_DOUBLE_EQ(report.winning_rate, c.winning_rate);
    EXPECT_DOUBLE_EQ(report.profit_loss_ratio, c.ratio);
  }
}

// Rates are multiplied by 100 and printed in general notation with six significant digits, so 2/3
// shows as 66.6667% and 3500 as 350000%.
TEST(ProfitReportSummary, PrintsGeneralNotationAndPlainNan) {
  ProfitReport report;
  report.winning_rate = 2.0 / 3;
  report.profit_loss_ratio = 1.5;
  report.ror = 0.125;
  report.annual_yield = 3500;
  report.max_drawdown = 0.25;
  // The sign bit that 0.0/0.0 leaves on x86-64 must not show.
  report.sharpe_ratio = -std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(FormatProfitReportSummary(report),
            "胜率:66.6667%, 盈亏额比例:1.5, 收益率:12.5%, 年化收益率:350000%, 最大回撤:25%, "
            "年化夏普率:nan");
  EXPECT_EQ(GeneralNumberText(3500.0), "3500");
  EXPECT_EQ(GeneralNumberText(1e-7), "1e-07");
  // Fixed notation always keeps six decimals, even for large whole numbers.
  EXPECT_EQ(FixedNumberText(10000000), "10000000.000000");
  EXPECT_EQ(FixedNumberText(-kNaN), "nan");
}

}  // namespace
}  // namespace lumora2
