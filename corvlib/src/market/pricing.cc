/*
 * Prices options off their underlying. BlackValue gives an undiscounted Black value at a fixed 25
 * % yearly volatility. OptionPrice turns it into a quote: at least one tick, rounded to the tick,
 * and clamped to the day's option limits.
 */
#include "pricing.h"

#include <algorithm>
#include <cmath>

#include "corvlib/time.h"

namespace corvlib::sim {
namespace {

constexpr double kVolatility = 0.25;
constexpr double kNanosPerYear = 365.0 * kNanosPerDay;

double NormalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

}  // namespace

double BlackValue(double underlying, double strike, int64_t nanos_to_expiry, bool call) {
  // The time is floored at one minute so that sd stays above zero at or past expiry, where d1
  // would divide by zero. A year counts 365 days.
  const double t =
      std::max<double>(static_cast<double>(nanos_to_expiry), kNanosPerMinute) / kNanosPerYear;
  const double sd = kVolatility * std::sqrt(t);
  const double d1 = (std::log(underlying / strike) + 0.5 * sd * sd) / sd;
  const double d2 = d1 - sd;
  return call ? underlying * NormalCdf(d1) - strike * NormalCdf(d2)
              : strike * NormalCdf(-d2) - underlying * NormalCdf(-d1);
}

double Pricing::OptionPrice(double underlying, int64_t at) const {
  const double value = BlackValue(underlying, option->strike_price, option->expire_datetime - at,
                                  option->option_class != kPut);
  // Taking the larger of the value and one tick keeps a far out-of-the-money option from rounding
  // down to zero.
  const double rounded =
      RoundToTick(std::max(value, option->price_tick), option->price_tick, option->price_decs);
  return std::clamp(rounded, option_lower, option_upper);
}

}  // namespace corvlib::sim
