// Backtest update steps per second with 10 subscribed quotes and 10 one-minute
// K-line serials, stepping as the module's wait does (the clock moves after an
// idle step). Prints figures, asserts nothing.

#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "backtest_session.h"
#include "corvlib/backtest_service.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/time.h"
#include "engine/engine_extension.h"

using namespace corvlib;

int main() {
  const std::vector<std::string> symbols = {
      "SHFE.cu2105", "SHFE.au2106", "SHFE.ag2106", "SHFE.rb2105", "INE.sc2104",
      "DCE.m2105",   "DCE.i2105",   "CZCE.SR105",  "CZCE.TA105",  "CFFEX.IF2103"};
  // Setup time covers creating the backtest and both synchronous subscriptions, kept apart from
  // the stepping time.
  auto setup_begin = std::chrono::steady_clock::now();
  const bench::BacktestSession session = bench::StartBacktest("2021/03/01", "2021/03/13");
  bench::SubscribeQuotes(session, symbols);
  bench::SubscribeMinuteBars(session, symbols);
  // Aliases for the session's members, which live until main returns since session is a local of
  // main.
  const auto& service = session.service;
  const auto& api = session.api;
  const double setup_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - setup_begin).count();

  long steps = 0;
  long clock_moves = 0;
  auto begin = std::chrono::steady_clock::now();
  // Each pass is one RunOnce; the loop ends only when the service reports kFinished.
  while (service->GetStatus() != md::BackTestService::kFinished) {
    int processed = api->RunOnce();
    ++steps;
    // The clock moves only after a step that processed nothing while the service is running, so
    // steps is never less than clock_moves.
    if (processed == 0 && service->GetStatus() == md::BackTestService::kRunning) {
      service->UpdateDateTime();
      ++clock_moves;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  std::printf("backtest 2021-03-01..2021-03-13, 10 quotes + 10 one-minute K-line serials\n");
  std::printf("setup (instruments, history):  %.3f s\n", setup_s);
  std::printf("update steps:                  %ld (%ld clock moves)\n", steps, clock_moves);
  std::printf("time:                          %.3f s\n", seconds);
  // Both rates divide by the stepping time alone, not the setup.
  std::printf("update steps per second:       %.0f\n", steps / seconds);
  // Each clock move is printed as one simulated minute.
  std::printf("simulated minutes per second:  %.0f\n", clock_moves / seconds);
  // Stopped after all figures are printed.
  api->Stop();
  return 0;
}
