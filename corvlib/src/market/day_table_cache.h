#pragma once

// The day-table cache: the minute figures of one instrument on one trading
// day (prices, and the day's volume, amount, open interest, high and low at
// each minute's end), built once and kept for the quotes, ticks and bars that
// follow. A tick is read from its minute's figures and the minute's shape, so
// nothing here grows with the number of ticks in a minute. The heart of the
// tick path.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "catalogue/catalogue.h"
#include "market/market.h"
#include "minute_shape.h"
#include "price_model.h"
#include "price_path.h"
#include "pricing.h"
#include "recent_days.h"
#include "trading_calendar.h"
#include "volume_model.h"

namespace corvlib::sim {

// Minute figures of one instrument on one trading day.
struct DayTable {
  Pricing pricing;
  double volume_multiple = 1;
  int ticks = 1;  // per minute
  uint64_t path_key = 0;
  std::vector<Interval> intervals;
  std::vector<int64_t> minutes;  // epoch minute index, ascending
  std::vector<RawMinute> raw_minutes;
  std::vector<double> average_price;  // of the minute's trades
  // Of the day at the start of minute i ([i]) and at the end of the last one
  // ([minutes.size()]).
  std::vector<int64_t> volume;
  std::vector<double> amount;
  std::vector<int64_t> open_interest;
  std::vector<double> high_through;  // of the day, through minute i
  std::vector<double> low_through;
  // The last tick of the trading day before, once asked for.
  bool previous_day_known = false;
  std::optional<TickData> previous_day_last_tick;

  // Index of a minute (epoch minute index) in `minutes`, or minutes.size().
  size_t IndexOf(int64_t minute) const;
  MinuteShape Shape(size_t i) const;
  double Price(double raw, size_t i) const { return pricing.Price(raw, minutes[i]); }
  int64_t MinuteVolume(size_t i) const { return volume[i + 1] - volume[i]; }
  // The day's figures through tick k of minute i: the last tick of a minute
  // lands on the figures at its end.
  int64_t VolumeThrough(size_t i, int k) const {
    return volume[i] + MinuteVolume(i) * (k + 1) / ticks;
  }
  double AmountThrough(size_t i, int k) const { return AmountAfter(i, VolumeThrough(i, k)); }
  int64_t OpenInterestAt(size_t i, int k) const {
    return open_interest[i] + (open_interest[i + 1] - open_interest[i]) * (k + 1) / ticks;
  }
  // The day's amount once its volume reached day_volume inside minute i:
  // the minute trades at its average price.
  double AmountAfter(size_t i, int64_t day_volume) const {
    return amount[i] +
           average_price[i] * volume_multiple * static_cast<double>(day_volume - volume[i]);
  }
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
  // resolved to its contract) on a trading day; it stays while it is asked
  // for, or until tables of days more than kKeptDays away from its own are made.
  DayTable& TableOf(const InstrumentSpec& resolved, int64_t day);
  // How many tables were built so far.
  uint64_t builds() const { return builds_; }

 private:
  // Enough for the day before across the longest holiday.
  static constexpr int64_t kKeptDays = 12;

  DayTable BuildTable(const InstrumentSpec& resolved, int64_t day);

  const TradingCalendar& calendar_;
  PricePaths& price_paths_;
  PriceModel& price_model_;
  VolumeModel& volume_model_;
  int ticks_per_minute_;
  // By catalogue index and trading day.
  RecentDays<DayTable> tables_{kKeptDays};
  // The table asked for last: steps ask for the same one again and again.
  const InstrumentSpec* last_spec_ = nullptr;
  int64_t last_day_ = 0;
  DayTable* last_table_ = nullptr;
  uint64_t last_generation_ = 0;
  uint64_t builds_ = 0;
};

}  // namespace corvlib::sim
