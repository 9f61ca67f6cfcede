/*
 * Folds the simulated ticks of [from, to) into one bar. Aggregate walks trading days from the one
 * holding `from`. For each day, AddDay resolves the instrument through contracts_ and fetches that
 * day's table from day_tables_. It then visits each minute of every interval that overlaps the
 * range. Whole minutes use their stored raw figures, and minutes cut by the range's edges are
 * rebuilt tick by tick from a MinuteShape. The first minute that contributes creates the bar and
 * fixes its open and open interest. Every later minute widens high and low, replaces close and
 * close_oi, and adds volume.
 */
#include "bar_aggregation.h"

#include <algorithm>
#include <tuple>

#include "corvlib/time.h"
#include "time_grid.h"

namespace corvlib::sim {

std::optional<BarData> BarAggregator::Aggregate(const InstrumentSpec& spec, int64_t from,
                                                int64_t to) {
  std::optional<BarData> bar;
  // The trading days the bar covers: the first holds `from`.
  for (int64_t day = calendar_.TradingDayOf(from);; day = calendar_.Next(day)) {
    // The loop ends only when AddDay reports that `to` lies within the day's span.
    if (AddDay(spec, day, from, to, bar)) break;
  }
  return bar;
}

bool BarAggregator::AddDay(const InstrumentSpec& spec, int64_t day, int64_t from, int64_t to,
                           std::optional<BarData>& bar) {
  const bool last_day = to <= calendar_.SpanEnd(day);
  const InstrumentSpec* resolved = contracts_.Resolve(spec, day);
  // A day with no resolved contract adds nothing but can still end the walk.
  if (resolved == nullptr) return last_day;
  const DayTable& t = day_tables_.TableOf(*resolved, day);
  for (const Interval& interval : t.intervals) {
    // Intervals are half-open, so one that ends exactly at `from` is skipped.
    if (interval.second <= from || interval.first >= to) continue;
    // The first and last tick of the interval inside [from, to).
    const int64_t first_time = CeilToStep(std::max(interval.first, from), tick_interval_ns_);
    const int64_t last_time = FloorToStep(std::min(interval.second, to) - 1, tick_interval_ns_);
    // The interval overlaps the range but holds no tick inside it.
    if (first_time > last_time) continue;
    const int64_t first_minute = FloorDiv(first_time, kNanosPerMinute);
    const int64_t last_minute = FloorDiv(last_time, kNanosPerMinute);
    // An interval's minutes follow one another in the table.
    size_t i = t.IndexOf(first_minute);
    for (int64_t minute = first_minute; minute <= last_minute; ++minute, ++i) {
      // A tick's index in its minute is its offset over the tick step. With 500 ms ticks, a
      // first_time 30 s into the minute gives index 60.
      const int64_t minute_start = minute * kNanosPerMinute;
      // The minute's ticks in the bar: first_index .. last_index.
      const int first_index =
          first_time > minute_start
              ? static_cast<int>((first_time - minute_start) / tick_interval_ns_)
              : 0;
      const int last_index = last_time < minute_start + kNanosPerMinute
                                 ? static_cast<int>((last_time - minute_start) / tick_interval_ns_)
                                 : t.ticks - 1;
      double open, close, low_raw, high_raw;
      // Only a minute taken whole can use the stored open, close and extremes.
      if (first_index == 0 && last_index == t.ticks - 1) {
        const RawMinute& raw = t.raw_minutes[i];
        open = t.Price(raw.open, i);
        close = t.Price(raw.close, i);
        low_raw = raw.low;
        high_raw = raw.high;
      } else {
        const MinuteShape shape = t.Shape(i);
        open = t.Price(shape.At(first_index), i);
        close = t.Price(shape.At(last_index), i);
        std::tie(low_raw, high_raw) = shape.Range(first_index, last_index);
      }
      // A put's price falls as the underlying rises.
      const double a = t.Price(low_raw, i), b = t.Price(high_raw, i);
      // t.volume[i] is the running volume before minute i. Subtracting it, or the total through
      // the tick before first_index, leaves only the ticks inside the range.
      const int64_t volume_before =
          first_index > 0 ? t.VolumeThrough(i, first_index - 1) : t.volume[i];
      // The bar is stamped with `from`, not with the time of its first tick.
      if (!bar) {
        bar = BarData{};
        bar->datetime = from;
        bar->open = open;
        bar->high = std::max(a, b);
        bar->low = std::min(a, b);
        bar->open_oi = t.OpenInterestAt(i, first_index);
      }
      // a and b pass through both max and min because Price can reverse their order.
      bar->high = std::max({bar->high, a, b});
      bar->low = std::min({bar->low, a, b});
      bar->close = close;
      bar->volume += t.VolumeThrough(i, last_index) - volume_before;
      bar->close_oi = t.OpenInterestAt(i, last_index);
    }
  }
  return last_day;
}

}  // namespace corvlib::sim
