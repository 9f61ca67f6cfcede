// Backtest step cost before and after a subscribed contract expires: a quote
// and a one-minute K-line serial of CZCE.SR109
// next to SHFE.cu2112, from 2021-09-06 to 2021-10-15. The step after the expiry
// should cost what it did before. Prints figures, asserts nothing.

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "backtest_session.h"
#include "catalogue/catalogue.h"
#include "corvlib/backtest_service.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/time.h"

using namespace corvlib;

namespace {

struct Window {
  long steps = 0;
  double seconds = 0;
  double MicrosPerStep() const { return steps == 0 ? 0 : seconds * 1e6 / steps; }
};

}  // namespace

int main() {
  const std::string expiring = "CZCE.SR109";
  const std::vector<std::string> symbols = {expiring, "SHFE.cu2112"};
  const int64_t start = StringToEpochNano("2021/09/06", nullptr, kChinaOffsetHours);
  const bench::BacktestSession session = bench::StartBacktest("2021/09/06", "2021/10/15");
  bench::SubscribeQuotes(session, symbols);
  bench::SubscribeMinuteBars(session, symbols);
  const auto& service = session.service;
  const auto& api = session.api;

  const int64_t expiry = Catalogue::Get(start)->Find(expiring, start)->expire_datetime;
  Window before, after;
  while (service->GetStatus() != md::BackTestService::kFinished) {
    const int64_t now = service->GetCurrentDateTime();
    const auto begin = std::chrono::steady_clock::now();
    const int processed = api->RunOnce();
    if (processed == 0 && service->GetStatus() == md::BackTestService::kRunning) {
      service->UpdateDateTime();
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    Window& w = now < expiry ? before : after;
    ++w.steps;
    w.seconds += s;
  }
  std::printf("backtest 2021-09-06..2021-10-15, quote + 1-minute K-line of %s and SHFE.cu2112\n",
              expiring.c_str());
  std::printf("%s expires at %s\n", expiring.c_str(),
              EpochNanoToString(expiry, kChinaOffsetHours).c_str());
  std::printf("before the expiry:  %ld steps, %.2f us/step\n", before.steps,
              before.MicrosPerStep());
  std::printf("after the expiry:   %ld steps, %.2f us/step\n", after.steps, after.MicrosPerStep());
  std::printf("after / before:     %.2f\n", after.MicrosPerStep() / before.MicrosPerStep());
  api->Stop();
  return 0;
}
