#pragma once

// K-line bars folded from ticks, read from the day tables: whole minutes take
// their open, high, low and close from the minute's figures, minutes cut by
// the bar's edges the extremes of their ticks from the minute's shape.

#include <cstdint>
#include <optional>

#include "catalogue/catalogue.h"
#include "contract_resolver.h"
#include "day_table_cache.h"
#include "market/market.h"
#include "trading_calendar.h"

namespace corvlib::sim {

class BarAggregator {
 public:
  BarAggregator(const TradingCalendar& calendar, ContractResolver& contracts,
                DayTableCache& day_tables, int64_t tick_interval_ns)
      : calendar_(calendar),
        contracts_(contracts),
        day_tables_(day_tables),
        tick_interval_ns_(tick_interval_ns) {}

  // Every tick in [from, to) folded into one bar starting at `from`; none
  // without ticks.
  std::optional<BarData> Aggregate(const InstrumentSpec& spec, int64_t from, int64_t to);

 private:
  // Folds the ticks of one trading day into the bar; whether the bar ends
  // with that day.
  bool AddDay(const InstrumentSpec& spec, int64_t day, int64_t from, int64_t to,
              std::optional<BarData>& bar);

  const TradingCalendar& calendar_;
  ContractResolver& contracts_;
  DayTableCache& day_tables_;
  int64_t tick_interval_ns_;
};

}  // namespace corvlib::sim
