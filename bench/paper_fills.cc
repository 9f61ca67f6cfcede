// Fills per second on a futures paper account (live mode, a market order at a
// time, each filled in the next update step), measured over 200 fills once
// the account holds about 100 trades and again at about 10,000: every fill is
// one transaction of the account's store, so the two should be close. Uses a
// temporary lumora2 home. Prints figures, asserts nothing.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>

#include "corvlib/future_commands.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/node_db.h"

using namespace corvlib;

namespace {

// Next year's September contract: listed and far from expiry whenever this runs.
std::string Instrument() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char id[16];
  std::snprintf(id, sizeof id, "m%02d09", (utc.tm_year + 1901) % 100);
  return id;
}

// One market order, stepped until the account has one more trade.
void FillOne(const std::shared_ptr<LumApi>& api, int i) {
  auto order = std::make_shared<future::InsertOrder>();
  order->user_key = "bench";
  order->exchange_id = "DCE";
  static const std::string instrument = Instrument();
  order->instrument_id = instrument;
  order->direction = i % 2;  // buy, then sell
  order->offset = i % 2;     // open, then close
  order->volume = 1;
  order->price_type = 1;
  order->time_condition = 1;
  SyncRequest(api, order);
  if (order->result_code != 0) {
    std::printf("order refused: %s\n", order->result_message.c_str());
    std::exit(1);
  }
  const std::string key = "bench|" + order->order_id;
  for (int steps = 0; steps < 100000; ++steps) {
    api->RunOnce();
    auto node = api->GetNodeDb()->FindNode<future::Order>(key);
    if (node && node->latest.load()->status == 1) return;  // finished
  }
  std::printf("order %s never finished\n", order->order_id.c_str());
  std::exit(1);
}

double FillsPerSecond(const std::shared_ptr<LumApi>& api, int& done, int count) {
  auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) FillOne(api, done++);
  return count / std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main() {
  std::string home = (std::filesystem::temp_directory_path() / "lumora2-bench-XXXXXX").string();
  if (::mkdtemp(home.data()) == nullptr) return 1;
  ::setenv("LUMORA2_HOME", home.c_str(), 1);
  ::setenv("LUMORA2_SIM_TICK_MS", "1", 1);

  LumApiOptions options;
  options.enabled = true;
  auto api = LumApi::Create(options, nullptr);
  api->RunOnce();
  auto login = std::make_shared<future::ReqLogin>("bench");
  login->backend_kind = future::kBackendRelay;
  login->broker_id = "纸盘模拟";
  SyncRequest(api, login);
  if (login->result_code != 0) {
    std::printf("login refused: %s\n", login->result_message.c_str());
    return 1;
  }
  auto quote = std::make_shared<md::SubscribeQuote>();
  quote->symbols = {"DCE." + Instrument()};
  SyncRequest(api, quote);
  for (int i = 0; i < 20; ++i) api->RunOnce();  // the first quotes arrive
  int done = 0;
  while (done < 100) FillOne(api, done++);
  const double at_100 = FillsPerSecond(api, done, 200);
  while (done < 10000) FillOne(api, done++);
  const double at_10000 = FillsPerSecond(api, done, 200);
  std::printf("paper account fills/s at %5d stored trades: %.0f\n", 100, at_100);
  std::printf("paper account fills/s at %5d stored trades: %.0f\n", 10000, at_10000);
  std::printf("ratio: %.2f\n", at_100 / at_10000);
  api->Stop();
  std::filesystem::remove_all(home);
  return 0;
}
