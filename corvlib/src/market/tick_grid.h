#pragma once

// Where ticks fall: on a grid of one tick interval, inside the trading
// intervals of the contract a symbol shows, from listing until expiry. These
// searches run for every tick asked for (a part of the tick path).

#include <cstdint>
#include <optional>

#include "catalogue/catalogue.h"
#include "trading_calendar.h"
#include "trading_hours.h"

namespace corvlib::sim {

class TickGrid {
 public:
  TickGrid(const TradingCalendar& calendar, TradingHours& trading_hours, int64_t tick_interval_ns)
      : calendar_(calendar), trading_hours_(trading_hours), tick_interval_ns_(tick_interval_ns) {}

  // Time of the newest tick at or before t; none before the first tick.
  std::optional<int64_t> LastTickTime(const InstrumentSpec& spec, int64_t t);
  // Time of the first tick strictly after t, or kNoEvent.
  int64_t NextTickTime(const InstrumentSpec& spec, int64_t t);

 private:
  const TradingCalendar& calendar_;
  TradingHours& trading_hours_;
  int64_t tick_interval_ns_;
};

}  // namespace corvlib::sim
