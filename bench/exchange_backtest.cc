// A LumSim backtest of one year of one-minute bars of one contract with a
// market order every hour (alternately opening and closing one lot), stepping
// as the module's wait does. Prints figures, asserts nothing.

#include <chrono>
#include <cstdio>
#include <string>

#include "corvlib/account_his_service.h"
#include "corvlib/backtest_service.h"
#include "corvlib/future_commands.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/node_db.h"
#include "corvlib/time.h"

using namespace corvlib;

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
  api->Stop();
  return 0;
}
