// A LumSim backtest of one year of one-minute bars of one contract with a
// market order every hour (alternately opening and closing one lot), stepping
// as the module's wait does. Prints figures, asserts nothing; its last line is
// a digest of every trade and the final account (as bench/trade_digest.py
// makes for Python), so that two builds can be compared.

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "corvlib/account_his_service.h"
#include "corvlib/backtest_service.h"
#include "corvlib/future_commands.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/node_db.h"
#include "corvlib/time.h"

using namespace corvlib;

namespace {

// 64-bit FNV-1a: the same text gives the same number on every build.
uint64_t Fnv1a(const std::string& text, uint64_t hash = 14695981039346656037ULL) {
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

// One line: the trade count, a hash of every trade's fields in fill order,
// and the final account's funds, every float to the last bit.
std::string TradeDigest(NodeDb& db, const std::string& account_key) {
  std::vector<std::shared_ptr<future::Trade>> trades;
  for (const auto& [key, node] : db.Replica().Map<future::Trade>()) {
    trades.push_back(node->latest.load());
  }
  std::sort(trades.begin(), trades.end(), [](const auto& a, const auto& b) {
    return std::make_tuple(a->trade_date_time, a->exchange_trade_id.size(), a->exchange_trade_id) <
           std::make_tuple(b->trade_date_time, b->exchange_trade_id.size(), b->exchange_trade_id);
  });
  uint64_t hash = Fnv1a("");
  char line[256];
  for (const auto& t : trades) {
    std::snprintf(line, sizeof line, "%" PRId64 "|%s.%s|%d|%d|%d|%.17g\n", t->trade_date_time,
                  t->exchange_id.c_str(), t->instrument_id.c_str(), t->direction, t->offset,
                  t->volume, t->price);
    hash = Fnv1a(line, hash);
  }
  auto node = db.FindNode<future::Account>(account_key + "|0|CNY");
  const future::Account a = node ? *node->latest.load() : future::Account();
  std::snprintf(line, sizeof line,
                "trades=%zu fnv1a=%016" PRIx64
                " balance=%.17g available=%.17g margin=%.17g close_profit=%.17g"
                " position_profit=%.17g float_profit=%.17g commission=%.17g frozen_margin=%.17g",
                trades.size(), hash, a.balance, a.available, a.margin, a.close_profit,
                a.position_profit, a.float_profit, a.commission, a.frozen_margin);
  return line;
}

}  // namespace

int main() {
  const std::string exchange_id = "DCE", instrument_id = "m2201";
  const int64_t start = StringToEpochNano("2021/01/04", nullptr, 8);
  const int64_t end = StringToEpochNano("2021/12/31", nullptr, 8);
  const int64_t hour = 3600LL * 1000000000LL;

  LumApiOptions options;
  options.enabled = true;
  options.backtest = md::BackTestService::Create(start, end);
  auto service = options.backtest;
  auto api = LumApi::Create(options, nullptr);
  api->RunOnce();
  auto login = std::make_shared<future::ReqLogin>("bench");
  login->backend_kind = future::kBackendLocalSim;
  SyncRequest(api, login);
  auto chart = std::make_shared<md::SubscribeChartLatest>();
  chart->symbols = {exchange_id + "." + instrument_id};
  chart->duration_ns = 60LL * 1000000000LL;
  chart->data_length = 200;
  SyncRequest(api, chart);
  if (chart->result_code != 0) {
    std::printf("chart refused: %s\n", chart->result_message.c_str());
    return 1;
  }

  long steps = 0, clock_moves = 0, orders = 0, accepted = 0;
  int64_t next_order = start;
  auto begin = std::chrono::steady_clock::now();
  while (service->GetStatus() != md::BackTestService::kFinished) {
    int64_t now = service->GetCurrentDateTime();
    if (now >= next_order) {
      // Close the lot when there is one, else open one.
      auto pos = api->GetNodeDb()->FindNode<future::Position>("bench|0|" + exchange_id + "." +
                                                              instrument_id);
      bool long_open = pos && pos->latest.load()->volume_long() > 0;
      auto order = std::make_shared<future::InsertOrder>();
      order->user_key = "bench";
      order->exchange_id = exchange_id;
      order->instrument_id = instrument_id;
      order->direction = long_open ? 1 : 0;
      order->offset = long_open ? 1 : 0;
      order->volume = 1;
      order->price_type = 1;
      order->time_condition = 1;
      api->SendCommand(order);
      ++orders;
      next_order = now + hour;
      api->RunOnce();
      ++steps;
      if (order->result_code == 0) ++accepted;
    }
    int processed = api->RunOnce();
    ++steps;
    if (processed == 0 && service->GetStatus() == md::BackTestService::kRunning) {
      service->UpdateDateTime();
      ++clock_moves;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::vector<future::AccountHisRecord> his;
  api->GetAccountHisService()->QueryAccountHis(his, 0, INT64_MAX);
  long trades = 0, days = 0;
  for (const auto& r : his) (r.kind == 3 ? trades : days) += 1;
  std::printf("LumSim backtest 2021-01-04..2021-12-31, %s.%s one-minute bars, order every hour\n",
              exchange_id.c_str(), instrument_id.c_str());
  std::printf("update steps:        %ld\n", steps);
  std::printf("bars (clock moves):  %ld\n", clock_moves);
  std::printf("orders / accepted:   %ld / %ld, trades %ld, daily snapshots %ld\n", orders, accepted,
              trades, days);
  std::printf("time:                %.3f s\n", seconds);
  std::printf("bars per second:     %.0f\n", clock_moves / seconds);
  std::printf("digest:              %s\n", TradeDigest(*api->GetNodeDb(), "bench").c_str());
  api->Stop();
  return 0;
}
