#include "bar_aggregation.h"

#include <algorithm>
#include <vector>

#include "corvlib/time.h"
#include "time_grid.h"

namespace corvlib::sim {

std::optional<BarData> BarAggregator::Aggregate(const InstrumentSpec& spec, int64_t from,
                                                int64_t to) {
  std::optional<BarData> bar;
  int64_t bar_last_tick_time = 0;
  const InstrumentSpec* bar_last_resolved = nullptr;
  std::vector<Interval> intervals;
  for (int64_t day = calendar_.TradingDayOf(from); calendar_.SpanStart(day) < to;
       day = calendar_.Next(day)) {
    const InstrumentSpec* resolved = contracts_.Resolve(spec, day);
    if (resolved == nullptr) continue;
    calendar_.Intervals(*resolved, day, intervals);
    if (intervals.empty()) continue;
    const Pricing pricing = price_model_.DayPricing(*resolved, day);
    const ProductSpec& product = *pricing.linear->product;
    for (const Interval& interval : intervals) {
      // The first and last tick of the interval inside [from, to).
      const int64_t first_time = CeilToStep(std::max(interval.first, from), tick_interval_ns_);
      const int64_t last_time = FloorToStep(std::min(interval.second, to) - 1, tick_interval_ns_);
      if (first_time > last_time) continue;
      for (int64_t minute = FloorDiv(first_time, kNanosPerMinute);
           minute <= FloorDiv(last_time, kNanosPerMinute); ++minute) {
        const int64_t minute_start = minute * kNanosPerMinute;
        // The minute's ticks in the bar: first_index .. last_index.
        const int first_index =
            first_time > minute_start
                ? static_cast<int>((first_time - minute_start) / tick_interval_ns_)
                : 0;
        const int last_index =
            last_time < minute_start + kNanosPerMinute
                ? static_cast<int>((last_time - minute_start) / tick_interval_ns_)
                : ticks_per_minute_ - 1;
        const RawMinute raw = price_paths_.Minute(product, minute);
        double open, close, high, low;
        if (first_index == 0 && last_index == ticks_per_minute_ - 1) {
          open = pricing.Price(raw.open, minute);
          close = pricing.Price(raw.close, minute);
          // A put's price falls as the underlying rises.
          const double high_price = pricing.Price(raw.high, minute);
          const double low_price = pricing.Price(raw.low, minute);
          high = std::max(high_price, low_price);
          low = std::min(high_price, low_price);
        } else {
          open = close = price_model_.TickPrice(pricing, minute, first_index, raw);
          high = low = open;
          for (int tick_index = first_index + 1; tick_index <= last_index; ++tick_index) {
            close = price_model_.TickPrice(pricing, minute, tick_index, raw);
            high = std::max(high, close);
            low = std::min(low, close);
          }
        }
        const int64_t minute_volume = volume_model_.MinuteVolume(*resolved, minute);
        const int64_t volume_in_bar =
            volume_model_.VolumeThrough(minute_volume, last_index) -
            (first_index > 0 ? volume_model_.VolumeThrough(minute_volume, first_index - 1) : 0);
        if (!bar) {
          bar = BarData{};
          bar->datetime = from;
          bar->open = open;
          bar->high = high;
          bar->low = low;
          bar->open_oi =
              volume_model_.OpenInterest(*resolved, minute_start + first_index * tick_interval_ns_);
        }
        bar->high = std::max(bar->high, high);
        bar->low = std::min(bar->low, low);
        bar->close = close;
        bar->volume += volume_in_bar;
        bar_last_tick_time = minute_start + last_index * tick_interval_ns_;
        bar_last_resolved = resolved;
      }
    }
  }
  if (bar) bar->close_oi = volume_model_.OpenInterest(*bar_last_resolved, bar_last_tick_time);
  return bar;
}

}  // namespace corvlib::sim
