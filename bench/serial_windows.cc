// Cost of keeping K-line windows up to date after each library step, in a
// backtest paced by ticks (most steps add no bar). Prints, for 1, 10 and 50
// one-symbol serials of 200 and of 8964 rows, the window time per step
// without and with a new bar, and per serial. Asserts nothing.

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "api/serial_wrappers.h"
#include "corvlib/backtest_service.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/time.h"

using namespace corvlib;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a fresh backtest over one trading day and subscribes a tick serial plus serial_count
// K-line serials, each watched by a window. It then steps until the backtest finishes, timing the
// library step and the window updates apart.
void Run(int serial_count, int32_t length) {
  const int64_t start = StringToEpochNano("2021/03/01 09:00:00", nullptr, kChinaOffsetHours);
  const int64_t end = StringToEpochNano("2021/03/01 15:00:00", nullptr, kChinaOffsetHours);
  LumApiOptions options;
  options.enabled = true;
  options.backtest = md::BackTestService::Create(start, end);
  auto service = options.backtest;
  std::shared_ptr<LumApi> api = LumApi::Create(options, nullptr);
  auto chart = [&](int64_t duration_ns) {
    auto command = std::make_shared<md::SubscribeChartLatest>();
    command->symbols = {"SHFE.cu2105"};
    command->duration_ns = duration_ns;
    command->data_length = length;
    SyncRequest(api, command);
  };
  // A tick serial (duration 0) paces the steps: one step per tick.
  chart(0);  // a tick serial: one step per tick
  std::vector<std::unique_ptr<lumora2::KlineWrapper>> windows;
  auto store = api->GetDataManager()->md;
  for (int i = 0; i < serial_count; ++i) {
    // Serial i gets a period of 60*(i+1) seconds: with 50 serials, from 60 s to 3000 s.
    const int32_t seconds = 60 * (i + 1);
    // chart() runs before the lookup below, so the store holds the series it finds.
    chart(seconds * kNanosPerSecond);
    windows.push_back(std::make_unique<lumora2::KlineWrapper>(seconds, length));
    windows.back()->window().Attach(
        store->FindKlines("SHFE.cu2105")->Find(seconds * kNanosPerSecond));
    // The first update fills the window before any timing starts.
    windows.back()->Update();
  }

  long quiet_steps = 0, bar_steps = 0;
  Clock::duration quiet{}, bars{}, library{};
  while (service->GetStatus() != md::BackTestService::kFinished) {
    const auto t0 = Clock::now();
    const int processed = api->RunOnce();
    const auto t1 = Clock::now();
    bool new_bar = false;
    for (auto& window : windows) {
      window->Update();
      // A step counts as a bar step when any window reports a new bar.
      new_bar |= window->new_bar();
    }
    const auto t2 = Clock::now();
    library += t1 - t0;
    (new_bar ? bars : quiet) += t2 - t1;
    ++(new_bar ? bar_steps : quiet_steps);
    // When a step processed nothing while running, the clock is moved on by hand.
    if (processed == 0 && service->GetStatus() == md::BackTestService::kRunning) {
      service->UpdateDateTime();
    }
  }
  // Mean microseconds per step. It returns 0 when n is 0, e.g. a run with no bar steps.
  auto us = [](Clock::duration d, long n) {
    return n ? std::chrono::duration<double, std::micro>(d).count() / n : 0.0;
  };
  const long steps = quiet_steps + bar_steps;
  std::printf(
      "%2d serials x %4d rows: %7ld steps | library %6.2f us/step | windows, no new bar: "
      "%6.3f us/step %6.3f us/serial | new bar: %7.2f us/step (%ld steps)\n",
      serial_count, length, steps, us(library, steps), us(quiet, quiet_steps),
      us(quiet, quiet_steps) / serial_count, us(bars, bar_steps), bar_steps);
  api->Stop();
}

}  // namespace

int main() {
  // Line-buffered, so each configuration's line shows as soon as its long run ends.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("backtest 2021-03-01 09:00 .. 15:00, SHFE.cu2105, tick-paced steps\n");
  // Six runs: 200 and 8964 rows, each with 1, 10 and 50 serials.
  for (int32_t length : {200, 8964}) {
    for (int count : {1, 10, 50}) Run(count, length);
  }
  return 0;
}
