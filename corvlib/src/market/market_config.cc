// MarketConfig read from the settings.

#include <string>

#include "corvlib/settings.h"
#include "market/market.h"
#include "random.h"

namespace corvlib {
namespace {

// Tick interval in nanoseconds from a setting in milliseconds (500 unless
// set). The tick grid must divide a minute.
int64_t TickIntervalFrom(const char* setting) {
  constexpr int64_t kMinuteMs = 60000;
  const int64_t interval_ms = settings::Integer(
      setting, 500, [](int64_t ms) { return ms > 0 && kMinuteMs % ms == 0; },
      "能整除 60000 的正整数 (毫秒)");
  return interval_ms * 1'000'000;
}

uint64_t SeedFromSettings() {
  const std::string text = settings::Get(settings::kSimSeed);
  if (text.empty()) return MarketConfig{}.seed;
  try {
    return std::stoull(text);
  } catch (const std::exception&) {
    return sim::HashText(text);  // any text is a seed
  }
}

}  // namespace

MarketConfig MarketConfig::Live() {
  MarketConfig config;
  config.seed = SeedFromSettings();
  config.sessions = settings::Switch(settings::kSimSessions);
  config.tick_interval_ns = TickIntervalFrom(settings::kSimTickMs);
  return config;
}

MarketConfig MarketConfig::Backtest() {
  MarketConfig config;
  config.seed = SeedFromSettings();
  config.sessions = true;
  config.tick_interval_ns = TickIntervalFrom(settings::kSimBacktestTickMs);
  return config;
}

}  // namespace corvlib
