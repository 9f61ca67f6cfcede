#pragma once

// K-line bars folded from ticks: whole minutes take the minute's open, high,
// low and close straight from the price path; minutes cut by the bar's edges
// walk their ticks.

#include <cstdint>
#include <optional>

#include "contract_resolver.h"
#include "corvlib/catalogue.h"
#include "corvlib/market.h"
#include "price_model.h"
#include "price_path.h"
#include "trading_calendar.h"
#include "volume_model.h"

namespace corvlib::sim {

class BarAggregator {
 public:
  BarAggregator(const TradingCalendar& calendar, ContractResolver& contracts,
                PricePaths& price_paths, PriceModel& price_model, VolumeModel& volume_model,
                int64_t tick_interval_ns, int ticks_per_minute)
      : calendar_(calendar),
        contracts_(contracts),
        price_paths_(price_paths),
        price_model_(price_model),
        volume_model_(volume_model),
        tick_interval_ns_(tick_interval_ns),
        ticks_per_minute_(ticks_per_minute) {}

  // Every tick in [from, to) folded into one bar starting at `from`; none
  // without ticks.
  std::optional<BarData> Aggregate(const InstrumentSpec& spec, int64_t from, int64_t to);

 private:
  const TradingCalendar& calendar_;
  ContractResolver& contracts_;
  PricePaths& price_paths_;
  PriceModel& price_model_;
  VolumeModel& volume_model_;
  int64_t tick_interval_ns_;
  int ticks_per_minute_;
};

}  // namespace corvlib::sim
