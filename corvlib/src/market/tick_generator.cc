#include "tick_generator.h"

#include <algorithm>
#include <memory>

#include "corvlib/error.h"
#include "corvlib/time.h"

namespace corvlib::sim {

TickData TickGenerator::TickAt(const InstrumentSpec& spec, int64_t tick_time) {
  const int64_t day = calendar_.TradingDayOf(tick_time);
  const InstrumentSpec& resolved = *contracts_.Resolve(spec, day);
  std::shared_ptr<DayTable> table = day_tables_.TableOf(resolved, day);
  const Pricing& pricing = table->pricing;
  const int64_t minute = FloorDiv(tick_time, kNanosPerMinute);
  const size_t minute_index =
      static_cast<size_t>(std::lower_bound(table->minutes.begin(), table->minutes.end(), minute) -
                          table->minutes.begin());
  if (minute_index == table->minutes.size() || table->minutes[minute_index] != minute) {
    throw corvlib::Error("no market for " + spec.symbol + " at " + EpochNanoToString(tick_time));
  }
  const int tick_index =
      static_cast<int>((tick_time - minute * kNanosPerMinute) / tick_interval_ns_);
  day_tables_.FillMinuteTicks(*table, resolved, minute_index);
  TickData tick;
  tick.datetime = tick_time;
  tick.trading_day = civil::YmdOfDays(day);
  tick.last_price = table->tick_price[tick_index];
  tick.highest = table->tick_high_through[tick_index];
  tick.lowest = table->tick_low_through[tick_index];
  tick.volume = table->tick_volume_through[tick_index];
  tick.amount = table->tick_amount_through[tick_index];
  tick.average = tick.volume > 0
                     ? tick.amount / (static_cast<double>(tick.volume) * resolved.volume_multiple)
                     : tick.last_price;
  tick.open_interest = volume_model_.OpenInterest(resolved, tick_time);
  order_books_.Fill(tick, pricing, resolved, minute, tick_index,
                    table->minute_volumes[minute_index]);
  return tick;
}

std::optional<TickData> TickGenerator::PreviousDayTick(const InstrumentSpec& spec, int64_t day) {
  const InstrumentSpec* resolved = contracts_.Resolve(spec, day);
  if (resolved != &spec) {  // a main symbol: the day before may show another contract
    const std::optional<int64_t> last_time =
        tick_grid_.LastTickTime(spec, calendar_.SpanStart(day) - 1);
    if (!last_time) return std::nullopt;
    return TickAt(spec, *last_time);
  }
  std::shared_ptr<DayTable> table = day_tables_.TableOf(*resolved, day);
  if (!table->previous_day_known) {
    const std::optional<int64_t> last_time =
        tick_grid_.LastTickTime(spec, calendar_.SpanStart(day) - 1);
    if (last_time) table->previous_day_last_tick = TickAt(spec, *last_time);
    table->previous_day_known = true;
  }
  return table->previous_day_last_tick;
}

}  // namespace corvlib::sim
