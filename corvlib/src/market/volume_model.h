#pragma once

// Traded volume and open interest. Each minute's volume is drawn around the
// instrument's base volume. Open interest follows a slow wave with a little
// noise per trading day, moves linearly across the trading day towards the
// next day's level, and jitters per minute; stocks and funds (not their
// options) have none.

#include <cstdint>
#include <vector>

#include "catalogue/catalogue.h"
#include "instrument_keys.h"
#include "trading_calendar.h"

namespace corvlib::sim {

class VolumeModel {
 public:
  VolumeModel(const TradingCalendar& calendar, InstrumentKeys& instrument_keys)
      : calendar_(calendar), instrument_keys_(instrument_keys) {}

  // Volume of a minute (epoch minute index).
  int64_t MinuteVolume(const InstrumentSpec& spec, int64_t minute);
  // Open interest on a trading day at the start of its first trading minute
  // (out[0]) and at the end of each (out[i + 1]); `minutes` ascending.
  void DayOpenInterest(const InstrumentSpec& spec, int64_t day, const std::vector<int64_t>& minutes,
                       std::vector<int64_t>& out);

 private:
  // Typical volume of a minute: about 2e7 of value for contracts, 5e4 for
  // stocks and funds, less for options.
  static double BaseVolume(const InstrumentSpec& spec);
  // Open interest at the end of a trading day.
  double OpenInterestLevel(const InstrumentSpec& spec, int64_t day);

  const TradingCalendar& calendar_;
  InstrumentKeys& instrument_keys_;
};

}  // namespace corvlib::sim
