#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backtest/profit_report.h"
#include "backtest/profit_report_parser.h"
#include "corvlib/account_his_service.h"
#include "corvlib/future_records.h"

namespace corvlib {
class LumApi;
}

namespace lumora2 {

// The volume multiple of a symbol ("DCE.m2201"), or nothing when unknown.
using VolumeMultipleOf = std::function<std::optional<double>(const std::string& symbol)>;

// A closing trade and the lots the account closed with it (none named: an
// empty list).
struct ClosingTrade {
  ClosingTrade(corvlib::future::Trade trade, std::vector<ClosedLot> lots = {})
      : trade(std::move(trade)), lots(std::move(lots)) {}

  corvlib::future::Trade trade;
  std::vector<ClosedLot> lots;
};

// Pairs each closing trade with what it closed and adds the pairs to the
// report's sums: equal prices win, any other non-positive difference (NaN
// too) loses. A closing trade whose symbol has no volume multiple is left
// unpaired. A close that names its lots pairs with them, each at its open
// price, as the account closed it. Any other pairs with the opening trades
// of the other side of the same symbol, oldest first, using their volumes
// up; on SHFE and INE, when the trades' `trading_day` texts are known, a
// CLOSETODAY pairs only with opens of its own day.
void MatchTrades(std::vector<corvlib::future::Trade> opens, const std::vector<ClosingTrade>& closes,
                 const VolumeMultipleOf& multiple_of, ProfitReport& report);

// Builds the report of one finished backtest from the account history and
// prints it line by line (trades, daily account lines, the summary).
class ProfitReportBuilder {
 public:
  using PrintLine = std::function<void(const std::string&)>;

  // Reads the API object's history and record database; prints with Python's
  // print (the caller holds the Python lock) unless disable_print.
  ProfitReportBuilder(std::shared_ptr<corvlib::LumApi> api, bool disable_print,
                      std::string account_key, double init_balance);
  // The same over a given history and multiple lookup, printing to print_line.
  ProfitReportBuilder(corvlib::AccountHisService* history, VolumeMultipleOf multiple_of,
                      bool disable_print, std::string account_key, double init_balance,
                      PrintLine print_line);

  std::shared_ptr<ProfitReport> Build();

 private:
  using Record = corvlib::future::AccountHisRecord;

  void LoadTrades();
  void LoadAccountSnapshots();
  bool OnAccountSnapshot(const Record& previous, const Record& record);
  void CountDay(std::int64_t datetime, const corvlib::future::Account& account);
  void Print(const std::string& line) const;
  std::vector<Record> QueryAll() const;

  std::shared_ptr<corvlib::LumApi> api_;
  std::string account_key_;
  bool disable_print_;
  corvlib::AccountHisService* history_;
  VolumeMultipleOf multiple_of_;
  PrintLine print_line_;
  std::vector<corvlib::future::Trade> opens_;
  std::vector<ClosingTrade> closes_;
  std::vector<double> daily_yields_;
  std::shared_ptr<ProfitReport> report_;
  bool first_snapshot_ = true;
  double peak_ = 0;
  // Option value of the day before: the day's yield is measured against the
  // whole equity it closed with, which pre_balance leaves options out of.
  double previous_market_value_ = 0;
};

// " INFO - 时间: ..., 合约: ..." of one trade.
std::string FormatTradeLine(const corvlib::future::Trade& trade);
// " INFO - 日期: ..., 账户权益: ..." of one counted day.
std::string FormatDailyLine(std::int64_t datetime, const corvlib::future::Account& account);

}  // namespace lumora2
