#pragma once

// How an instrument's prices follow its product path on one trading day:
// contracts scale the path by a fixed factor, round to the tick and stay
// inside the day's limits; options price off their underlying with a simple
// Black formula, which is monotone in the underlying, so minute highs and lows
// map to option highs and lows.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "catalogue/catalogue.h"
#include "corvlib/time.h"

namespace corvlib::sim {

struct Pricing {
  const InstrumentSpec* linear = nullptr;  // contract, index, stock or fund followed
  const InstrumentSpec* option = nullptr;  // set for options
  double factor = 1;
  double lower = 0, upper = 0;  // limits of `linear`
  double pre_settlement = 0, settlement = 0;
  double option_lower = 0, option_upper = 0;
  double option_pre_settlement = 0, option_settlement = 0;
  int64_t day = 0;  // trading day number

  // Price of a product-path value during a minute (epoch minute index).
  double Price(double raw, int64_t minute) const;
  double LinearPrice(double raw) const;
  double OptionPrice(double underlying, int64_t at) const;  // rounded, inside the option limits
  double Tick() const { return option ? option->price_tick : linear->price_tick; }
  int Decimals() const { return option ? option->price_decs : linear->price_decs; }
  double Lower() const { return option ? option_lower : lower; }
  double Upper() const { return option ? option_upper : upper; }
  double PreSettlement() const { return option ? option_pre_settlement : pre_settlement; }
  double Settlement() const { return option ? option_settlement : settlement; }
};

inline double RoundTo(double value, int decimals) {
  static constexpr double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double scale = decimals >= 0 && decimals < 10 ? kScale[decimals] : std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

inline double RoundToTick(double value, double tick, int decimals) {
  return RoundTo(std::round(value / tick) * tick, decimals);
}

// Undiscounted Black value of an option on a price, volatility 25 % a year.
double BlackValue(double underlying, double strike, int64_t nanos_to_expiry, bool call);

// On the hot paths of ticks and bars, hence here.
inline double Pricing::LinearPrice(double raw) const {
  return std::clamp(RoundToTick(raw * factor, linear->price_tick, linear->price_decs), lower,
                    upper);
}

inline double Pricing::Price(double raw, int64_t minute) const {
  const double u = LinearPrice(raw);
  if (option == nullptr) return u;
  return OptionPrice(u, minute * kNanosPerMinute);
}

}  // namespace corvlib::sim
