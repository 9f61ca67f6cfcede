// Resident memory over a year-long backtest of 5 quotes, stepping as the
// module's wait does: it should stay flat once the first months are warm.
// Prints figures, asserts nothing.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "backtest_session.h"
#include "corvlib/backtest_service.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/time.h"

using namespace corvlib;

namespace {

// Resident set size in MB, from the kernel's view of this process.
double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024;
  }
  return 0;
}

}  // namespace

int main() {
  const bench::BacktestSession session = bench::StartBacktest("2021/01/04", "2021/12/31");
  bench::SubscribeQuotes(session, {"LUM.main@SHFE.cu", "LUM.main@DCE.m", "LUM.main@CZCE.SR",
                                   "SHFE.au2112", "SSE.600519"});
  const auto& service = session.service;
  const auto& api = session.api;

  std::printf("year-long backtest 2021, 5 quotes: resident memory at each month\n");
  long steps = 0;
  int month = 1;
  auto month_start = [](int m) {
    char text[16];
    std::snprintf(text, sizeof text, "2021/%02d/01", m);
    return StringToEpochNano(text, nullptr, kChinaOffsetHours);
  };
  int64_t next_month = month_start(2);
  auto begin = std::chrono::steady_clock::now();
  while (service->GetStatus() != md::BackTestService::kFinished) {
    const int processed = api->RunOnce();
    ++steps;
    if (processed == 0 && service->GetStatus() == md::BackTestService::kRunning) {
      service->UpdateDateTime();
    }
    if (month < 12 && service->GetCurrentDateTime() >= next_month) {
      std::printf("month %2d  steps %8ld  RSS %7.1f MB\n", month, steps, ResidentMb());
      next_month = ++month < 12 ? month_start(month + 1) : INT64_MAX;
    }
  }
  std::printf("month %2d  steps %8ld  RSS %7.1f MB\n", month, steps, ResidentMb());
  std::printf("time: %.1f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
  api->Stop();
  return 0;
}
