/*
 * Builds a published tick from the day table of the contract a symbol shows on the tick's trading
 * day. The price comes from the minute's shape at the tick's index. The day's high and low join
 * the shape's range so far with the table's running extremes through earlier minutes. Volume,
 * amount, open interest and order book are read for the same minute and index. PreviousDayTick
 * reuses TickAt for the last tick before the day's span and stores the answer on that day's table.
 */
#include "tick_generator.h"

#include <algorithm>

#include "corvlib/error.h"
#include "corvlib/time.h"

namespace corvlib::sim {

TickData TickGenerator::TickAt(const InstrumentSpec& spec, int64_t tick_time) {
  const int64_t day = calendar_.TradingDayOf(tick_time);
  const InstrumentSpec& resolved = *contracts_.Resolve(spec, day);
  return TickAt(day_tables_.TableOf(resolved, day), spec, resolved, day, tick_time);
}

TickData TickGenerator::TickAt(const DayTable& t, const InstrumentSpec& spec,
                               const InstrumentSpec& resolved, int64_t day, int64_t tick_time) {
  const int64_t minute = FloorDiv(tick_time, kNanosPerMinute);
  const size_t i = t.IndexOf(minute);
  // IndexOf returning the table's size means no minute of the table covers this one.
  if (i == t.minutes.size()) {
    throw corvlib::Error("no market for " + spec.symbol + " at " + EpochNanoToString(tick_time));
  }
  // Index of the tick inside its minute: with a 500 ms interval, an instant 30.5 s into the minute
  // gives k = 61.
  const int k = static_cast<int>((tick_time - minute * kNanosPerMinute) / tick_interval_ns_);
  const MinuteShape shape = t.Shape(i);
  TickData tick;
  tick.datetime = tick_time;
  tick.trading_day = civil::YmdOfDays(day);
  tick.last_price = t.Price(shape.At(k), i);
  // The minute's last tick covers the whole minute, so the table's running extremes through it
  // answer directly. Earlier ticks take the shape's range over ticks 0 to k and merge it with the
  // extremes through the minute before.
  if (k == t.ticks - 1) {
    tick.highest = t.high_through[i];
    tick.lowest = t.low_through[i];
  } else {
    const auto [low, high] = shape.Range(0, k);
    // Both ends are priced and then ordered, so the result holds whichever way the price mapping
    // runs.
    const double a = t.Price(low, i), b = t.Price(high, i);
    tick.highest = std::max(a, b);
    tick.lowest = std::min(a, b);
    if (i > 0) {
      tick.highest = std::max(tick.highest, t.high_through[i - 1]);
      tick.lowest = std::min(tick.lowest, t.low_through[i - 1]);
    }
  }
  tick.volume = t.VolumeThrough(i, k);
  tick.amount = t.AmountThrough(i, k);
  // Amount per unit traded, with the contract's volume multiple taken out. With no volume yet it
  // falls back to the last price instead of dividing by zero.
  tick.average = tick.volume > 0
                     ? tick.amount / (static_cast<double>(tick.volume) * resolved.volume_multiple)
                     : tick.last_price;
  tick.open_interest = t.OpenInterestAt(i, k);
  order_books_.Fill(tick, t.pricing, resolved, minute, k, t.MinuteVolume(i));
  return tick;
}

std::optional<TickData> TickGenerator::PreviousDayTick(const InstrumentSpec& spec, int64_t day) {
  DayTable& table = day_tables_.TableOf(spec, day);
  if (!table.previous_day_known) {
    // The last tick before this day's span starts is the previous trading day's last tick, across
    // any non-trading days between them.
    const std::optional<int64_t> last_time =
        tick_grid_.LastTickTime(spec, calendar_.SpanStart(day) - 1);
    // The day before is within the days the cache keeps: `table` stays.
    if (last_time) table.previous_day_last_tick = TickAt(spec, *last_time);
    // The entry is marked known even when there is no such tick, so a contract with no earlier day
    // is not searched again.
    table.previous_day_known = true;
  }
  return table.previous_day_last_tick;
}

}  // namespace corvlib::sim
