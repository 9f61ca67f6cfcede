#pragma once

// The backtest every stepping benchmark starts from: a library API object over
// [start, end) with quotes, and optionally one-minute K-line serials, subscribed.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corvlib/backtest_service.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/time.h"

namespace bench {

struct BacktestSession {
  std::shared_ptr<corvlib::md::BackTestService> service;
  std::shared_ptr<corvlib::LumApi> api;
};

// Days as "YYYY/MM/DD", China time.
inline BacktestSession StartBacktest(const char* start_day, const char* end_day) {
  using namespace corvlib;
  const int64_t start = StringToEpochNano(start_day, nullptr, kChinaOffsetHours);
  const int64_t end = StringToEpochNano(end_day, nullptr, kChinaOffsetHours);
  LumApiOptions options;
  options.enabled = true;
  options.backtest = md::BackTestService::Create(start, end);
  BacktestSession session{options.backtest, nullptr};
  session.api = LumApi::Create(options, nullptr);
  return session;
}

inline void SubscribeQuotes(const BacktestSession& session,
                            const std::vector<std::string>& symbols) {
  auto quotes = std::make_shared<corvlib::md::SubscribeQuote>();
  quotes->symbols = std::set<std::string>(symbols.begin(), symbols.end());
  corvlib::SyncRequest(session.api, quotes);
}

// One 200-bar one-minute serial per symbol.
inline void SubscribeMinuteBars(const BacktestSession& session,
                                const std::vector<std::string>& symbols) {
  for (const auto& symbol : symbols) {
    auto chart = std::make_shared<corvlib::md::SubscribeChartLatest>();
    chart->symbols = {symbol};
    chart->duration_ns = 60 * corvlib::kNanosPerSecond;
    chart->data_length = 200;
    corvlib::SyncRequest(session.api, chart);
  }
}

}  // namespace bench
