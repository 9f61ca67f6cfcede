#pragma once

// The five price levels of a tick's order book: the last trade was either at
// the bid or at the ask (drawn per tick), the levels follow one price tick
// apart, each with a drawn depth, and a level beyond the day's limits stays
// empty.

#include <cstdint>

#include "catalogue/catalogue.h"
#include "instrument_keys.h"
#include "market/market.h"
#include "pricing.h"

namespace corvlib::sim {

class OrderBookModel {
 public:
  OrderBookModel(InstrumentKeys& instrument_keys, int ticks_per_minute)
      : instrument_keys_(instrument_keys), ticks_per_minute_(ticks_per_minute) {}

  // Sets the ask and bid prices and volumes of a tick whose last price is set:
  // tick tick_index of a minute (epoch minute index) with that minute volume.
  void Fill(TickData& tick, const Pricing& pricing, const InstrumentSpec& resolved, int64_t minute,
            int tick_index, int64_t minute_volume);

 private:
  InstrumentKeys& instrument_keys_;
  int ticks_per_minute_;
};

}  // namespace corvlib::sim
