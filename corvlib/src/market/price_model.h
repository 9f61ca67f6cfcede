#pragma once

// The prices of an instrument on a trading day: the day's pricing (contract
// factor, pre-settlement, limits and settlement, and for options their own
// limits and settlements).

#include <cstdint>

#include "catalogue/catalogue.h"
#include "instrument_keys.h"
#include "price_path.h"
#include "pricing.h"
#include "trading_calendar.h"

namespace corvlib::sim {

class PriceModel {
 public:
  PriceModel(const TradingCalendar& calendar, PricePaths& price_paths,
             InstrumentKeys& instrument_keys)
      : calendar_(calendar), price_paths_(price_paths), instrument_keys_(instrument_keys) {}

  // Pricing on a trading day of an instrument that has a market of its own
  // (a main symbol resolved to its contract).
  Pricing DayPricing(const InstrumentSpec& resolved, int64_t day);

 private:
  // Each futures contract sits up to 1.5 % off its product's path; the rest
  // follow it exactly.
  double ContractFactor(const InstrumentSpec& spec);

  const TradingCalendar& calendar_;
  PricePaths& price_paths_;
  InstrumentKeys& instrument_keys_;
};

}  // namespace corvlib::sim
