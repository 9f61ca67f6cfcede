// Backtest step cost as subscribed contracts expire: a year (2021) that
// follows the main contracts of SHFE.cu, DCE.m, CZCE.SR and CFFEX.IF as they
// roll. Every 4,000 steps each product's main contract is looked up and its
// quote subscribed; the quotes of the contracts followed before stay, and
// expire in turn, weeks apart. A one-minute K-line of the DCE.m main symbol
// paces the clock. A step should cost the same however many have expired.
// Prints the cost of a step by month with the number of quotes and of those
// expired, and the slowest month against the first; asserts nothing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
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

struct Month {
  long steps = 0;
  double seconds = 0;
  size_t quotes = 0, expired = 0;  // at its end
  double MicrosPerStep() const { return steps == 0 ? 0 : seconds * 1e6 / steps; }
};

}  // namespace

int main() {
  const int64_t start = StringToEpochNano("2021/01/04", nullptr, kChinaOffsetHours);
  const bench::BacktestSession session = bench::StartBacktest("2021/01/04", "2021/12/31");
  const auto& service = session.service;
  const auto& api = session.api;
  const auto catalogue = Catalogue::Get(start);
  std::vector<const InstrumentSpec*> mains;
  for (const char* main :
       {"LUM.main@SHFE.cu", "LUM.main@DCE.m", "LUM.main@CZCE.SR", "LUM.main@CFFEX.IF"}) {
    mains.push_back(catalogue->Find(main, start));
  }
  std::vector<std::string> symbols;
  std::vector<const InstrumentSpec*> followed;
  auto follow = [&](int64_t now) {
    const size_t before = symbols.size();
    for (const InstrumentSpec* main : mains) {
      const InstrumentSpec* contract = catalogue->MainContract(*main, now);
      if (std::find(followed.begin(), followed.end(), contract) != followed.end()) continue;
      followed.push_back(contract);
      symbols.push_back(contract->symbol);
    }
    if (symbols.size() != before) bench::SubscribeQuotes(session, symbols);
  };
  follow(start);
  bench::SubscribeMinuteBars(session, {"LUM.main@DCE.m"});

  std::map<std::string, Month> months;
  long steps = 0;
  while (service->GetStatus() != md::BackTestService::kFinished) {
    const int64_t now = service->GetCurrentDateTime();
    if (++steps % 4000 == 0) follow(now);
    const auto begin = std::chrono::steady_clock::now();
    const int processed = api->RunOnce();
    if (processed == 0 && service->GetStatus() == md::BackTestService::kRunning) {
      service->UpdateDateTime();
    }
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    Month& m = months[EpochNanoToString(now, kChinaOffsetHours).substr(0, 7)];
    ++m.steps;
    m.seconds += s;
    m.quotes = followed.size();
    m.expired = std::count_if(followed.begin(), followed.end(),
                              [now](const InstrumentSpec* c) { return c->IsExpiredAt(now); });
  }
  std::printf("backtest 2021, quotes of the main contracts of cu, m, SR and IF as they roll\n");
  std::printf("month    steps  quotes  expired   us/step\n");
  double slowest = 0;
  for (const auto& [month, m] : months) {
    std::printf("%s  %6ld  %6zu  %7zu  %8.2f\n", month.c_str(), m.steps, m.quotes, m.expired,
                m.MicrosPerStep());
    slowest = std::max(slowest, m.MicrosPerStep());
  }
  std::printf("slowest month / first month: %.2f\n",
              slowest / months.begin()->second.MicrosPerStep());
  api->Stop();
  return 0;
}
