/*
 * Fills a tick's five ask and bid levels from hash draws keyed by instrument and tick position, so
 * the same tick gets the same book. Levels sit one price tick apart, and a level beyond the day's
 * limits gets NaN with zero volume.
 */
#include "order_book.h"

#include <algorithm>
#include <cmath>

#include "random.h"

namespace corvlib::sim {

void OrderBookModel::Fill(TickData& tick, const Pricing& pricing, const InstrumentSpec& resolved,
                          int64_t minute, int tick_index, int64_t minute_volume) {
  const double price_tick = pricing.Tick();
  const int decimals = pricing.Decimals();
  const uint64_t tick_key = Hash(instrument_keys_.KeyOf(resolved), 0xB00C,
                                 static_cast<uint64_t>(minute * ticks_per_minute_ + tick_index));
  // The last trade was either at the bid or at the ask.
  const double best_bid = (tick_key & 1) != 0 ? tick.last_price - price_tick : tick.last_price;
  // Depth follows the average volume per tick: minute volume 120 at 120 ticks gives 1 * 4 + 4 = 8,
  // so depths run 1 to 8; the low and high 32 bits of one draw give ask and bid.
  const int64_t max_depth = std::max<int64_t>(1, minute_volume / ticks_per_minute_ * 4 + 4);
  for (int level = 0; level < 5; ++level) {
    const double ask = RoundTo(best_bid + (level + 1) * price_tick, decimals);
    const double bid = RoundTo(best_bid - level * price_tick, decimals);
    const uint64_t level_key = Hash(tick_key, static_cast<uint64_t>(level));
    const bool ask_inside_limits = ask <= pricing.Upper() + 1e-9;
    const bool bid_inside_limits = bid >= pricing.Lower() - 1e-9;
    tick.ask_price[level] = ask_inside_limits ? ask : std::nan("");
    tick.ask_volume[level] =
        ask_inside_limits ? static_cast<int32_t>(1 + level_key % static_cast<uint64_t>(max_depth))
                          : 0;
    tick.bid_price[level] = bid_inside_limits ? bid : std::nan("");
    tick.bid_volume[level] =
        bid_inside_limits
            ? static_cast<int32_t>(1 + (level_key >> 32) % static_cast<uint64_t>(max_depth))
            : 0;
  }
}

}  // namespace corvlib::sim
