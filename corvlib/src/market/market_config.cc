// MarketConfig read from the settings.

#include <exception>
#include <string>

#include "corvlib/market.h"
#include "corvlib/settings.h"
#include "random.h"

namespace corvlib {
namespace {

// Tick interval in nanoseconds from a setting in milliseconds (500 unless set).
int64_t TickIntervalFrom(const char* setting) {
  const std::string text = settings::Get(setting, "500");
  int64_t interval_ms = 500;
  try {
    interval_ms = std::stoll(text);
  } catch (const std::exception&) {
    interval_ms = 500;
  }
  // The grid must divide a minute; anything else falls back to the default.
  if (interval_ms <= 0 || 60000 % interval_ms != 0) interval_ms = 500;
  return interval_ms * 1'000'000;
}

uint64_t SeedFromSettings() {
  const std::string text = settings::Get("LUMORA2_SIM_SEED");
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
  config.sessions = settings::Enabled("LUMORA2_SIM_SESSIONS");
  config.tick_interval_ns = TickIntervalFrom("LUMORA2_SIM_TICK_MS");
  return config;
}

MarketConfig MarketConfig::Backtest() {
  MarketConfig config;
  config.seed = SeedFromSettings();
  config.sessions = true;
  config.tick_interval_ns = TickIntervalFrom("LUMORA2_SIM_BT_TICK_MS");
  return config;
}

}  // namespace corvlib
