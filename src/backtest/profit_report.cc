/*
 * Derives the statistics of a finished backtest from the pair sums, balances and daily yields, and
 * writes them as the report's text. Compute needs the pair sums, init_balance and balance filled
 * first, and sets ready last. All numbers go through one formatter on the classic locale, so the
 * text does not change with the machine's locale.
 */
#include "backtest/profit_report.h"

#include <cmath>
#include <cstddef>
#include <iomanip>
#include <locale>
#include <sstream>

namespace lumora2 {

namespace {

constexpr double kTradingDaysPerYear = 250.0;
constexpr double kRiskFreeDailyYield = 0.0001;

std::string NumberText(double value, bool fixed) {
  // glibc writes the sign of a NaN ("-nan"); the report never shows it.
  if (std::isnan(value)) return "nan";
  std::ostringstream out;
  // The classic locale keeps the decimal point a '.', whatever the process locale is.
  out.imbue(std::locale::classic());
  if (fixed) out << std::fixed << std::setprecision(6);
  out << value;
  return out.str();
}

}  // namespace

std::string GeneralNumberText(double value) { return NumberText(value, false); }
std::string FixedNumberText(double value) { return NumberText(value, true); }

void ProfitReport::Compute(std::vector<double> daily_yields) {
  const double volumes = loss_volumes + profit_volumes;
  // Share of paired contracts closed at a profit: 3 profitable and 1 losing gives 0.75.
  winning_rate = volumes != 0 ? profit_volumes / volumes : 0;
  const double avg_loss = loss_volumes != 0 ? loss_value / loss_volumes : 0;
  const double avg_profit = profit_volumes != 0 ? profit_value / profit_volumes : 0;
  // fabs is needed because loss_value is zero or negative: an average profit of 20 and an average
  // loss of -10 give 2.
  profit_loss_ratio = avg_loss != 0 ? std::fabs(avg_profit / avg_loss) : 0;

  const std::size_t n = daily_yields.size();
  // Without a counted day nothing was earned or lost, not everything.
  if (n == 0) balance = init_balance;
  ror = balance / init_balance - 1;
  // A real exponent: whole-number division zeroes it past 250 days.
  annual_yield = n == 0 ? 0 : std::pow(balance / init_balance, kTradingDaysPerYear / n) - 1;

  sharpe_ratio = 0;
  // A spread needs two days; one gives 0/0.
  if (n >= 2) {
    double sum = 0;
    for (double y : daily_yields) sum += y;
    const double mean = sum / static_cast<double>(n);
    double squares = 0;
    for (double y : daily_yields) squares += (y - mean) * (y - mean);
    // Sample deviation, dividing by n - 1.
    const double sd = std::sqrt(squares / static_cast<double>(n - 1));
    if (sd != 0) {
      // Annualised by sqrt(250), after taking off the risk-free daily yield.
      sharpe_ratio = std::pow(kTradingDaysPerYear, 0.5) * (mean - kRiskFreeDailyYield) / sd;
    }
  }
  ready = true;
}

std::shared_ptr<ProfitReport> MakeProfitReport() { return std::make_shared<ProfitReport>(); }

std::string FormatProfitReportSummary(const ProfitReport& r) {
  return "胜率:" + GeneralNumberText(r.winning_rate * 100) +
         "%, 盈亏额比例:" + GeneralNumberText(r.profit_loss_ratio) +
         ", 收益率:" + GeneralNumberText(r.ror * 100) +
         "%, 年化收益率:" + GeneralNumberText(r.annual_yield * 100) +
         "%, 最大回撤:" + GeneralNumberText(r.max_drawdown * 100) +
         "%, 年化夏普率:" + GeneralNumberText(r.sharpe_ratio);
}

}  // namespace lumora2
