#include "day_table_cache.h"

#include <algorithm>
#include <cmath>

#include "corvlib/time.h"
#include "random.h"

namespace corvlib::sim {

std::shared_ptr<DayTable> DayTableCache::TableOf(const InstrumentSpec& resolved, int64_t day) {
  const auto owner = static_cast<uint64_t>(resolved.index);
  if (auto* table = tables_.Find(owner, day)) return *table;
  return tables_.Insert(owner, day, BuildTable(resolved, day));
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
    const size_t i = table.minutes_with_amount;
    table.amount_before[i + 1] = AmountThrough(table, resolved, i);
    table.minutes_with_amount = i + 1;
  }
  if (table.filled_minute_index != static_cast<int64_t>(minute_index)) {
    FillTickFigures(table, resolved, minute_index);
  }
}

// The day's amount through a minute, summed in tick order as FillTickFigures
// does but only over the ticks that trade: a tick without volume adds an exact
// zero, so the sum is the same while the work follows the volume, not the grid.
double DayTableCache::AmountThrough(const DayTable& table, const InstrumentSpec& resolved,
                                    size_t minute_index) {
  const int64_t minute = table.minutes[minute_index];
  const int64_t minute_volume = table.minute_volumes[minute_index];
  const RawMinute& raw = table.raw_minutes[minute_index];
  const ProductSpec& product = *table.pricing.linear->product;
  const int64_t tick_count = ticks_per_minute_;
  double day_amount = table.amount_before[minute_index];
  int64_t volume_before = 0;
  // Most ticks trade: the whole minute at once is cheaper than tick by tick.
  const bool dense = minute_volume * 4 >= tick_count;
  if (dense) {
    scratch_.resize(static_cast<size_t>(tick_count));
    price_paths_.Ticks(product, minute, raw, scratch_.data());
  }
  auto add = [&](int64_t tick) {
    const int64_t through = volume_model_.VolumeThrough(minute_volume, static_cast<int>(tick));
    if (through == volume_before) return;
    const double path = dense ? scratch_[static_cast<size_t>(tick)]
                              : price_paths_.Tick(product, minute, static_cast<int>(tick), raw);
    const double price = table.pricing.Price(path, minute);
    day_amount += price * static_cast<double>(through - volume_before) * resolved.volume_multiple;
    volume_before = through;
  };
  if (minute_volume >= tick_count) {
    for (int64_t tick = 0; tick < tick_count; ++tick) add(tick);
  } else {
    // Volume through tick k is minute_volume * (k + 1) / tick_count: the j-th
    // lot trades at the first tick whose product reaches j * tick_count.
    for (int64_t lot = 1; lot <= minute_volume; ++lot) {
      add((lot * tick_count + minute_volume - 1) / minute_volume - 1);
    }
  }
  return day_amount;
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
