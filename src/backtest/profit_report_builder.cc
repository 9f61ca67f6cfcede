#include "backtest/profit_report_builder.h"

#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <utility>

#include "backtest/profit_report_parser.h"
#include "base/china_time.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_records.h"
#include "corvlib/node_db.h"
#include "corvlib/time.h"
#include "objects/enum_texts.h"

namespace lumora2 {

namespace {

using corvlib::future::kBuy;
using corvlib::future::kCloseToday;
using corvlib::future::kOpen;
using corvlib::future::kSell;

// Whether the exchange closes today's and older lots by separate offsets.
bool SplitsCloseToday(const std::string& exchange_id) {
  return exchange_id == "SHFE" || exchange_id == "INE";
}

// Whether a close may take the open: on an exchange that splits the offsets
// (and with both days known) a CLOSETODAY takes only opens of its own
// trading day, as the account closes it. A CLOSE takes the oldest opens,
// which are the older days' (and today's too only when the exchange closes
// a whole expired position).
bool Closable(const corvlib::future::Trade& close, const corvlib::future::Trade& open) {
  if (close.offset != kCloseToday || !SplitsCloseToday(close.exchange_id) ||
      close.trading_day.empty() || open.trading_day.empty()) {
    return true;
  }
  return open.trading_day == close.trading_day;
}

std::string SymbolOf(const corvlib::future::Trade& trade) {
  return trade.exchange_id + "." + trade.instrument_id;
}

VolumeMultipleOf NodeDbMultiples(std::shared_ptr<corvlib::NodeDb> db) {
  return [db = std::move(db)](const std::string& symbol) -> std::optional<double> {
    if (db == nullptr) return std::nullopt;
    const auto node = db->FindNode<corvlib::md::Instrument>(symbol);
    if (node == nullptr) return std::nullopt;
    // The value the script saw at the last step, as Quote.volume_multiple.
    const auto instrument = node->current.load();
    if (instrument == nullptr) return std::nullopt;
    return instrument->volume_multiple;
  };
}

}  // namespace

void MatchTrades(std::vector<corvlib::future::Trade> opens, const std::vector<ClosingTrade>& closes,
                 const VolumeMultipleOf& multiple_of, ProfitReport& report) {
  // The opens of each symbol and side in order: a close walks only its own
  // group, from the first open not used up.
  struct Group {
    std::vector<corvlib::future::Trade*> opens;
    std::size_t first = 0;      // the opens before it are used up
    bool any_negative = false;  // a volume below zero pairs unlike the others
  };
  std::map<std::pair<std::string, int32_t>, Group> groups;
  for (auto& open : opens) {
    Group& group = groups[{SymbolOf(open), open.direction}];
    group.opens.push_back(&open);
    group.any_negative = group.any_negative || open.volume < 0;
  }
  for (const ClosingTrade& closing : closes) {
    const corvlib::future::Trade& close = closing.trade;
    const std::string symbol = SymbolOf(close);
    const std::optional<double> multiple = multiple_of(symbol);
    // Without a multiple the amounts are unknown; such a close stays unpaired.
    if (!multiple) continue;
    // Pairs n contracts opened at `open_price`.
    const auto pair = [&](int32_t n, double open_price) {
      const double d =
          close.direction == kSell ? close.price - open_price : open_price - close.price;
      const double amount = n * d * *multiple;
      if (d >= 0) {
        report.profit_volumes += n;
        report.profit_value += amount;
      } else {
        report.loss_volumes += n;
        report.loss_value += amount;
      }
    };
    if (!closing.lots.empty()) {
      for (const ClosedLot& lot : closing.lots) {
        if (lot.volume != 0) pair(lot.volume, lot.open_price);
      }
      continue;
    }
    const int32_t open_side = close.direction == kSell ? kBuy : kSell;
    auto found = groups.find({symbol, open_side});
    if (found == groups.end()) continue;
    Group& group = found->second;
    int32_t remaining = close.volume;
    // With volumes of zero or more, used-up opens and those after the close
    // is filled pair nothing; otherwise every open of the group is visited.
    const bool plain = remaining >= 0 && !group.any_negative;
    if (plain) {
      while (group.first < group.opens.size() && group.opens[group.first]->volume == 0) {
        ++group.first;
      }
    } else {
      group.first = 0;
    }
    for (std::size_t i = group.first; i < group.opens.size(); ++i) {
      if (plain && remaining == 0) break;
      auto& open = *group.opens[i];
      if (!Closable(close, open)) continue;
      const int32_t n = std::min(open.volume, remaining);
      open.volume -= n;
      remaining -= n;
      if (n != 0) pair(n, open.price);
    }
  }
}

std::string FormatTradeLine(const corvlib::future::Trade& t) {
  return " INFO - 时间: " + china_time::DateTimeText(t.trade_date_time) + ", 合约: " + SymbolOf(t) +
         ", 开平:" + OffsetToString(t.offset) + ", 方向:" + DirectionToString(t.direction) +
         ", 手数:" + std::to_string(t.volume) + ", 价格:" + GeneralNumberText(t.price) +
         ", 手续费:" + GeneralNumberText(t.commission);
}

std::string FormatDailyLine(std::int64_t datetime, const corvlib::future::Account& a) {
  const corvlib::LocalDateTime day = corvlib::EpochNanoToLocalDateTime(datetime, 8);
  char date[32];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year + 1900, day.month + 1, day.day);
  return std::string(" INFO - 日期: ") + date + ", 账户权益: " + FixedNumberText(a.balance) +
         ", 可用资金:" + FixedNumberText(a.available) +
         ", 浮动盈亏:" + FixedNumberText(a.float_profit) +
         ", 持仓盈亏:" + FixedNumberText(a.position_profit) +
         ", 平仓盈亏:" + FixedNumberText(a.close_profit) +
         ", 市值:" + FixedNumberText(a.market_value) + ", 保证金:" + FixedNumberText(a.margin) +
         ", 手续费:" + FixedNumberText(a.commission) + ", 风险度:" + FixedNumberText(a.risk_ratio);
}

ProfitReportBuilder::ProfitReportBuilder(std::shared_ptr<corvlib::LumApi> api, bool disable_print,
                                         std::string account_key, double init_balance)
    : ProfitReportBuilder(api->GetAccountHisService(), NodeDbMultiples(api->GetNodeDb()),
                          disable_print, std::move(account_key), init_balance,
                          [](const std::string& line) { pybind11::print(line); }) {
  api_ = std::move(api);
}

ProfitReportBuilder::ProfitReportBuilder(corvlib::AccountHisService* history,
                                         VolumeMultipleOf multiple_of, bool disable_print,
                                         std::string account_key, double init_balance,
                                         PrintLine print_line)
    : account_key_(std::move(account_key)),
      disable_print_(disable_print),
      history_(history),
      multiple_of_(std::move(multiple_of)),
      print_line_(std::move(print_line)),
      report_(MakeProfitReport()) {
  report_->init_balance = init_balance;
}

std::shared_ptr<ProfitReport> ProfitReportBuilder::Build() {
  LoadTrades();
  LoadAccountSnapshots();
  MatchTrades(std::move(opens_), closes_, multiple_of_, *report_);
  report_->Compute(daily_yields_);
  Print(FormatProfitReportSummary(*report_));
  return report_;
}

void ProfitReportBuilder::Print(const std::string& line) const {
  if (!disable_print_) print_line_(line);
}

std::vector<ProfitReportBuilder::Record> ProfitReportBuilder::QueryAll() const {
  // The whole history; the end is converted first.
  const std::int64_t end = corvlib::StringToEpochNano("2099/12/31", nullptr, 8);
  const std::int64_t start = corvlib::StringToEpochNano("1970/01/01", nullptr, 8);
  std::vector<Record> records;
  if (history_ != nullptr) history_->QueryAccountHis(records, start, end);
  return records;
}

void ProfitReportBuilder::LoadTrades() {
  std::vector<Record> records = QueryAll();
  Print(" INFO - 模拟交易成交记录");
  if (history_ == nullptr) return;
  std::vector<std::vector<Record>> days;
  history_->ForEachTrade(days, std::move(records), 2, [](const Record&, const Record& record) {
    return record.kind == corvlib::AccountHisService::kTrade;
  });
  for (std::size_t d = 0; d < days.size(); ++d) {
    // The day's place among the history's trading days: texts that sort as
    // the days do, for the pairing.
    char day_text[24];
    std::snprintf(day_text, sizeof day_text, "%08zu", d);
    for (const Record& record : days[d]) {
      if (record.kind != corvlib::AccountHisService::kTrade) continue;
      std::vector<ClosedLot> lots;
      corvlib::future::Trade trade = ProfitReportParser::ReadTrade(record.payload, &lots);
      if (trade.trading_day.empty()) trade.trading_day = day_text;
      if (!disable_print_) Print(FormatTradeLine(trade));
      if (trade.offset == kOpen) {
        opens_.push_back(std::move(trade));
      } else {
        closes_.emplace_back(std::move(trade), std::move(lots));
      }
    }
    // Read: the texts go as the trades come, so a trade is held once.
    std::vector<Record>().swap(days[d]);
  }
}

void ProfitReportBuilder::LoadAccountSnapshots() {
  Print(" INFO - 模拟交易账户资金");
  std::vector<Record> records = QueryAll();
  if (history_ == nullptr) return;
  first_snapshot_ = true;
  // The peak starts at the money the backtest began with: a loss on the first
  // day is a drawdown too.
  peak_ = report_->init_balance > 0 ? report_->init_balance : 0;
  previous_market_value_ = 0;
  std::vector<Record> counted;
  history_->ForEachSnapshot(counted, std::move(records), 2,
                            [this](const Record& previous, const Record& record) {
                              return OnAccountSnapshot(previous, record);
                            });
}

bool ProfitReportBuilder::OnAccountSnapshot(const Record&, const Record& record) {
  if (record.kind != corvlib::AccountHisService::kSnapshot) return false;
  // The first snapshot is the account before the first trading day.
  const ProfitReportParser::Snapshot snapshot =
      ProfitReportParser::ReadSnapshot(record.payload, account_key_);
  if (first_snapshot_) {
    first_snapshot_ = false;
    previous_market_value_ = snapshot.account.market_value;
    return false;
  }
  CountDay(snapshot.datetime, snapshot.account);
  previous_market_value_ = snapshot.account.market_value;
  return true;
}

void ProfitReportBuilder::CountDay(std::int64_t datetime, const corvlib::future::Account& a) {
  peak_ = std::max(peak_, a.balance);
  const double drawdown = (peak_ - a.balance) / peak_;
  // A NaN drawdown (peak 0) fails the comparison and changes nothing.
  if (drawdown > report_->max_drawdown) report_->max_drawdown = drawdown;
  report_->balance = a.balance;
  daily_yields_.push_back(a.balance / (a.pre_balance + previous_market_value_) - 1);
  if (!disable_print_) Print(FormatDailyLine(datetime, a));
}

}  // namespace lumora2
