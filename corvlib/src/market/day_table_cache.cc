/*
 * Builds and caches one table of per-minute figures for each resolved instrument and trading day.
 * TableOf first checks a memo of its last answer, then tables_ keyed by catalogue index and day,
 * and calls BuildTable on a miss. BuildTable lists every minute touched by the day's trading
 * intervals and draws each minute's raw path. It converts that path to prices, then fills running
 * volume, amount, high and low arrays before adding open interest.
 */
#include "day_table_cache.h"

#include <algorithm>
#include <cmath>

#include "corvlib/time.h"
#include "random.h"

namespace corvlib::sim {

// Needs `minutes` sorted. A minute not in the table yields minutes.size().
size_t DayTable::IndexOf(int64_t minute) const {
  const auto it = std::lower_bound(minutes.begin(), minutes.end(), minute);
  return it != minutes.end() && *it == minute ? static_cast<size_t>(it - minutes.begin())
                                              : minutes.size();
}

MinuteShape DayTable::Shape(size_t i) const {
  // Seeding from path_key and the minute makes a minute's ticks come out the same every time they
  // are rebuilt.
  return MinuteShape(raw_minutes[i], ticks, Hash(path_key, static_cast<uint64_t>(minutes[i])));
}

DayTable& DayTableCache::TableOf(const InstrumentSpec& resolved, int64_t day) {
  // Found again once the cache's generation moved on, so that it counts as in use.
  if (last_spec_ == &resolved && last_day_ == day && last_generation_ == tables_.generation()) {
    return *last_table_;
  }
  const auto owner = static_cast<uint64_t>(resolved.index);
  DayTable* table = tables_.Find(owner, day);
  if (table == nullptr) {
    table = &tables_.Insert(owner, day, BuildTable(resolved, day));
    ++builds_;
  }
  last_spec_ = &resolved;
  last_day_ = day;
  last_table_ = table;
  last_generation_ = tables_.generation();
  return *table;
}

DayTable DayTableCache::BuildTable(const InstrumentSpec& resolved, int64_t day) {
  DayTable t;
  t.pricing = price_model_.DayPricing(resolved, day);
  t.volume_multiple = resolved.volume_multiple;
  t.ticks = ticks_per_minute_;
  const ProductSpec& product = *t.pricing.linear->product;
  t.path_key = price_paths_.PathKey(product);
  calendar_.Intervals(resolved, day, t.intervals);
  for (const Interval& interval : t.intervals) {
    // Counts from the minute holding the interval's start while that minute begins before the
    // interval ends. For [09:00:30, 09:02:00), that gives 09:00 and 09:01.
    for (int64_t minute = FloorDiv(interval.first, kNanosPerMinute);
         minute * kNanosPerMinute < interval.second; ++minute) {
      t.minutes.push_back(minute);
    }
  }
  const size_t count = t.minutes.size();
  t.raw_minutes.reserve(count);
  t.average_price.reserve(count);
  t.high_through.reserve(count);
  t.low_through.reserve(count);
  // Volume and amount hold count + 1 entries led by 0. Entry i is the total before minute i, and
  // entry i + 1 the total after it.
  t.volume.reserve(count + 1);
  t.amount.reserve(count + 1);
  t.volume.push_back(0);
  t.amount.push_back(0);
  double day_high = -INFINITY, day_low = INFINITY;
  for (size_t i = 0; i < count; ++i) {
    const int64_t minute = t.minutes[i];
    const RawMinute raw = price_paths_.Minute(product, minute);
    const double open = t.Price(raw.open, i), close = t.Price(raw.close, i);
    // A put's price falls as the underlying rises.
    const double high_price = t.Price(raw.high, i), low_price = t.Price(raw.low, i);
    t.raw_minutes.push_back(raw);
    // The mean of open, close, high and low.
    t.average_price.push_back((open + close + high_price + low_price) / 4);
    t.volume.push_back(t.volume.back() + volume_model_.MinuteVolume(resolved, minute));
    // The amount is derived from the running volume after minute i.
    t.amount.push_back(t.AmountAfter(i, t.volume[i + 1]));
    // Both converted extremes feed max and min, because Price can swap them. high_through[i] and
    // low_through[i] are the day's extremes through minute i.
    day_high = std::max({day_high, high_price, low_price});
    day_low = std::min({day_low, high_price, low_price});
    t.high_through.push_back(day_high);
    t.low_through.push_back(day_low);
  }
  volume_model_.DayOpenInterest(resolved, day, t.minutes, t.open_interest);
  return t;
}

}  // namespace corvlib::sim
