#include "day_table_cache.h"

#include <algorithm>
#include <cmath>

#include "corvlib/time.h"
#include "random.h"

namespace corvlib::sim {

std::shared_ptr<DayTable> DayTableCache::TableOf(const InstrumentSpec& resolved, int64_t day) {
  const uint64_t key = Hash(static_cast<uint64_t>(resolved.index), static_cast<uint64_t>(day));
  auto it = tables_.find(key);
  if (it != tables_.end()) return it->second;
  if (tables_.size() >= kMaxTables) tables_.clear();
  std::shared_ptr<DayTable> table = BuildTable(resolved, day);
  tables_.emplace(key, table);
  return table;
}

std::shared_ptr<DayTable> DayTableCache::BuildTable(const InstrumentSpec& resolved, int64_t day) {
  auto table = std::make_shared<DayTable>();
  table->pricing = price_model_.DayPricing(resolved, day);
  const Pricing& pricing = table->pricing;
  const ProductSpec& product = *pricing.linear->product;
  std::vector<Interval> intervals;
  calendar_.Intervals(resolved, day, intervals);
  int64_t day_volume = 0;
  double day_high = -INFINITY, day_low = INFINITY;
  for (const Interval& interval : intervals) {
    for (int64_t minute = FloorDiv(interval.first, kNanosPerMinute);
         minute * kNanosPerMinute < interval.second; ++minute) {
      const RawMinute raw = price_paths_.Minute(product, minute);
      const int64_t minute_volume = volume_model_.MinuteVolume(resolved, minute);
      table->minutes.push_back(minute);
      table->raw_minutes.push_back(raw);
      table->minute_volumes.push_back(minute_volume);
      table->volume_before.push_back(day_volume);
      day_volume += minute_volume;
      const double high_price = pricing.Price(raw.high, minute);
      const double low_price = pricing.Price(raw.low, minute);
      day_high = std::max({day_high, high_price, low_price});
      day_low = std::min({day_low, high_price, low_price});
      table->high_through.push_back(day_high);
      table->low_through.push_back(day_low);
    }
  }
  table->amount_before.assign(table->minutes.size() + 1, 0.0);
  return table;
}

void DayTableCache::FillMinuteTicks(DayTable& table, const InstrumentSpec& resolved,
                                    size_t minute_index) {
  while (table.minutes_with_amount < minute_index) {
    FillTickFigures(table, resolved, table.minutes_with_amount);
  }
  if (table.filled_minute_index != static_cast<int64_t>(minute_index)) {
    FillTickFigures(table, resolved, minute_index);
  }
}

void DayTableCache::FillTickFigures(DayTable& table, const InstrumentSpec& resolved,
                                    size_t minute_index) {
  const int64_t minute = table.minutes[minute_index];
  const int64_t minute_volume = table.minute_volumes[minute_index];
  const double volume_multiple = resolved.volume_multiple;
  const size_t tick_count = static_cast<size_t>(ticks_per_minute_);
  table.tick_price.resize(tick_count);
  table.tick_amount_through.resize(tick_count);
  table.tick_high_through.resize(tick_count);
  table.tick_low_through.resize(tick_count);
  table.tick_volume_through.resize(tick_count);
  // Product-path values first; each is turned into the instrument's price below.
  price_paths_.Ticks(*table.pricing.linear->product, minute, table.raw_minutes[minute_index],
               table.tick_price.data());
  double day_high = minute_index > 0 ? table.high_through[minute_index - 1] : -INFINITY;
  double day_low = minute_index > 0 ? table.low_through[minute_index - 1] : INFINITY;
  double day_amount = table.amount_before[minute_index];
  int64_t minute_volume_before = 0;
  for (size_t tick = 0; tick < tick_count; ++tick) {
    const double price = table.pricing.Price(table.tick_price[tick], minute);
    const int64_t minute_volume_through =
        volume_model_.VolumeThrough(minute_volume, static_cast<int>(tick));
    day_amount += price * static_cast<double>(minute_volume_through - minute_volume_before) *
                  volume_multiple;
    minute_volume_before = minute_volume_through;
    day_high = std::max(day_high, price);
    day_low = std::min(day_low, price);
    table.tick_price[tick] = price;
    table.tick_amount_through[tick] = day_amount;
    table.tick_high_through[tick] = day_high;
    table.tick_low_through[tick] = day_low;
    table.tick_volume_through[tick] = table.volume_before[minute_index] + minute_volume_through;
  }
  table.filled_minute_index = static_cast<int64_t>(minute_index);
  if (table.minutes_with_amount == minute_index) {
    table.amount_before[minute_index + 1] = day_amount;
    table.minutes_with_amount = minute_index + 1;
  }
}

}  // namespace corvlib::sim
