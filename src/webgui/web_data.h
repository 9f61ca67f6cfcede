#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "backtest/profit_report.h"
#include "corvlib/future_records.h"
#include "webgui/chart_serials.h"
#include "webgui/subscribed.h"

namespace lumora2 {

// Who and what the page is looking at.
struct Action {
  std::string mode;  // "backtest" or "run"
  bool md_url_status = false;
  bool td_url_status = false;
  std::string user_name;
  std::string account_id;
  std::string account_key;
  std::string broker_id;
  std::string file_path;
  std::string file_name;
};

// The backtest clock, epoch nanoseconds; all 0 outside a backtest.
struct WebBacktest {
  std::int64_t start_dt = 0;
  std::int64_t end_dt = 0;
  std::int64_t current_dt = 0;
};

// The account record and, once the backtest is over, its statistics.
struct WebAccount {
  WebAccount();

  std::shared_ptr<const corvlib::future::Account> account;  // may be empty
  std::shared_ptr<const ProfitReport> report;
};

// One account's funds and records; the records are the library's immutable
// values, so a snapshot can share them with the next one.
struct WebTrade {
  WebTrade();

  std::map<std::string, std::shared_ptr<WebAccount>> accounts;  // by currency
  std::map<std::string, std::shared_ptr<const corvlib::future::Position>> positions;
  std::map<std::string, std::shared_ptr<const corvlib::future::Order>> orders;
  std::map<std::string, std::shared_ptr<const corvlib::future::Trade>> trades;
};

// One snapshot for the web page. Copies share their records.
struct WebData {
  explicit WebData(const std::string& account_key);

  std::shared_ptr<Action> action;
  std::vector<std::shared_ptr<const Subscribed>> subscribed;
  std::map<std::string, std::shared_ptr<WebTrade>> trade;      // by account key
  std::map<std::string, std::shared_ptr<WebTrade>> snapshots;  // by epoch-ns text
  std::shared_ptr<WebBacktest> backtest;
  bool changed = false;  // nothing sets it; the page still expects the key
  int state = 0;         // 1 ordinary, 2 final after a finished backtest; not sent
  // Sent in a message of its own ("lumora_klines"), not in this one's text.
  ChartSerials charts;
};

}  // namespace lumora2
