#pragma once

// Traded volume and open interest. Each minute's volume is drawn around the
// instrument's base volume and spread evenly over the minute's ticks. Open
// interest follows a slow wave with a little noise per trading day, moves
// linearly across the trading day towards the next day's level, and jitters
// per minute; stocks and funds (not their options) have none.

#include <cstdint>

#include "corvlib/catalogue.h"
#include "instrument_keys.h"
#include "trading_calendar.h"

namespace corvlib::sim {

class VolumeModel {
 public:
  VolumeModel(const TradingCalendar& calendar, InstrumentKeys& instrument_keys,
              int ticks_per_minute)
      : calendar_(calendar),
        instrument_keys_(instrument_keys),
        ticks_per_minute_(ticks_per_minute) {}

  // Volume of a minute (epoch minute index).
  int64_t MinuteVolume(const InstrumentSpec& spec, int64_t minute);
  // Volume of ticks 0..tick_index of a minute together.
  int64_t VolumeThrough(int64_t minute_volume, int tick_index) const {
    return minute_volume * (tick_index + 1) / ticks_per_minute_;
  }
  int64_t OpenInterest(const InstrumentSpec& spec, int64_t t);

 private:
  // Typical volume of a minute: about 2e7 of value for contracts, 5e4 for
  // stocks and funds, less for options.
  static double BaseVolume(const InstrumentSpec& spec);
  // Open interest at the end of a trading day.
  double OpenInterestLevel(const InstrumentSpec& spec, int64_t day);

  const TradingCalendar& calendar_;
  InstrumentKeys& instrument_keys_;
  int ticks_per_minute_;
};

}  // namespace corvlib::sim
