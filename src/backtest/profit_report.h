#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lumora2 {

// The statistics of one finished backtest. Shared by the API object, which
// keeps it for the web page, and the builder that fills it.
struct ProfitReport {
  bool ready = false;  // set by Compute
  double annual_yield = 0;
  double balance = 0;  // of the last counted daily snapshot
  double init_balance = 0;
  double loss_value = 0;  // zero or negative
  double loss_volumes = 0;
  double max_drawdown = 0;
  double profit_loss_ratio = 0;
  double profit_value = 0;
  double profit_volumes = 0;
  double ror = 0;
  double sharpe_ratio = 0;
  double winning_rate = 0;
  std::string lumora2_punchline;

  // Fills the statistics from the pair sums, the balances and the daily
  // yields (one per counted snapshot, in day order), and sets the ready flag.
  void Compute(std::vector<double> daily_yields);
};

std::shared_ptr<ProfitReport> MakeProfitReport();

// "胜率:..%, 盈亏额比例:.., 收益率:..%, 年化收益率:..%, 最大回撤:..%, 年化夏普率:..".
std::string FormatProfitReportSummary(const ProfitReport& report);

// Numbers as the report prints them: the stream's general notation (six
// significant digits), or fixed with six decimals; a NaN of either sign is "nan".
std::string GeneralNumberText(double value);
std::string FixedNumberText(double value);

}  // namespace lumora2
