#pragma once

// The day-table cache: the minute figures of one instrument on one trading
// day, built once and kept for the quotes and ticks that follow, and the tick
// figures of one minute, filled when a tick of it is asked for. This is the
// heart of the tick path.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "corvlib/catalogue.h"
#include "corvlib/market.h"
#include "price_model.h"
#include "price_path.h"
#include "pricing.h"
#include "recent_days.h"
#include "trading_calendar.h"
#include "volume_model.h"

namespace corvlib::sim {

// Minute figures of one instrument on one trading day, for quotes.
struct DayTable {
  Pricing pricing;
  std::vector<int64_t> minutes;  // epoch minute index, ascending
  std::vector<RawMinute> raw_minutes;
  std::vector<int64_t> minute_volumes;
  std::vector<int64_t> volume_before;  // of the day, before the minute
  // Amount of the day before each minute; it needs every tick, so it is
  // summed only as far as a quote has asked (minutes_with_amount minutes).
  std::vector<double> amount_before;
  size_t minutes_with_amount = 0;
  std::vector<double> high_through;  // of the day, through the minute
  std::vector<double> low_through;
  // The last tick of the trading day before, once asked for.
  bool previous_day_known = false;
  std::optional<TickData> previous_day_last_tick;
  // Figures of each tick of the minute asked for last (index into minutes;
  // -1: none yet): price, and the day's amount, high, low and volume through
  // the tick.
  int64_t filled_minute_index = -1;
  std::vector<double> tick_price, tick_amount_through, tick_high_through, tick_low_through;
  std::vector<int64_t> tick_volume_through;
};

class DayTableCache {
 public:
  DayTableCache(const TradingCalendar& calendar, PricePaths& price_paths, PriceModel& price_model,
                VolumeModel& volume_model, int ticks_per_minute)
      : calendar_(calendar),
        price_paths_(price_paths),
        price_model_(price_model),
        volume_model_(volume_model),
        ticks_per_minute_(ticks_per_minute) {}

  // The table of an instrument with a market of its own (a main symbol
  // resolved to its contract) on a trading day.
  std::shared_ptr<DayTable> TableOf(const InstrumentSpec& resolved, int64_t day);
  // Fills the tick figures of minute minute_index of a table, summing the
  // amounts of the minutes before it first.
  void FillMinuteTicks(DayTable& table, const InstrumentSpec& resolved, size_t minute_index);

 private:
  // Enough for the day before across the longest holiday.
  static constexpr int64_t kKeptDays = 12;

  std::shared_ptr<DayTable> BuildTable(const InstrumentSpec& resolved, int64_t day);
  void FillTickFigures(DayTable& table, const InstrumentSpec& resolved, size_t minute_index);
  double AmountThrough(const DayTable& table, const InstrumentSpec& resolved, size_t minute_index);

  const TradingCalendar& calendar_;
  PricePaths& price_paths_;
  PriceModel& price_model_;
  VolumeModel& volume_model_;
  int ticks_per_minute_;
  std::vector<double> scratch_;  // path values of one minute's ticks
  // By catalogue index and trading day.
  RecentDays<std::shared_ptr<DayTable>> tables_{kKeptDays};
};

}  // namespace corvlib::sim
