/*
 * Turns a product's daily anchor prices into one instrument's pricing for a trading day. Futures
 * scale the anchor by a per-contract factor, pre-settlement and settlement round to the price
 * tick, and the limits are cut from pre-settlement by the limit ratio. Options take these figures
 * from their underlying and add their own limits and settlements from BlackValue.
 */
#include "price_model.h"

#include <algorithm>
#include <cmath>

#include "corvlib/time.h"
#include "random.h"

namespace corvlib::sim {

double PriceModel::ContractFactor(const InstrumentSpec& spec) {
  if (spec.ins_class != kInsFuture) return 1;
  // Futures get 1 + 0.03 * (draw - 0.5), fixed per contract by its key; every other class uses 1.
  return 1 + 0.03 * (Uniform(Hash(instrument_keys_.KeyOf(spec), 0xFAC)) - 0.5);
}

Pricing PriceModel::DayPricing(const InstrumentSpec& resolved, int64_t day) {
  Pricing pricing;
  pricing.day = day;
  const bool is_option = resolved.ins_class == kInsOption;
  pricing.linear = is_option ? resolved.underlying : &resolved;
  pricing.option = is_option ? &resolved : nullptr;
  const InstrumentSpec& followed = *pricing.linear;
  const ProductSpec& product = *followed.product;
  pricing.factor = ContractFactor(followed);
  const double price_tick = followed.price_tick;
  const int decimals = followed.price_decs;
  pricing.pre_settlement = RoundToTick(
      price_paths_.Anchor(product, calendar_.Previous(day)) * pricing.factor, price_tick, decimals);
  // Limits round inward to whole ticks: pre-settlement 3000, ratio 0.05 and tick 1 give upper 3150
  // and lower 2850; the 1e-9 keeps an exact multiple from slipping one tick.
  pricing.upper =
      RoundTo(std::floor(pricing.pre_settlement * (1 + followed.limit_ratio) / price_tick + 1e-9) *
                  price_tick,
              decimals);
  pricing.lower =
      RoundTo(std::ceil(pricing.pre_settlement * (1 - followed.limit_ratio) / price_tick - 1e-9) *
                  price_tick,
              decimals);
  // The lower limit never drops below one price tick.
  pricing.lower = std::max(pricing.lower, price_tick);
  pricing.settlement = std::clamp(
      RoundToTick(price_paths_.Anchor(product, day) * pricing.factor, price_tick, decimals),
      pricing.lower, pricing.upper);
  if (is_option) {
    const InstrumentSpec& option = resolved;
    const bool call = option.option_class != kPut;
    const int64_t day_start = calendar_.SpanStart(day), day_end = calendar_.SpanEnd(day);
    auto option_value = [&](double underlying_price, int64_t at) {
      return RoundToTick(std::max(BlackValue(underlying_price, option.strike_price,
                                             option.expire_datetime - at, call),
                                  option.price_tick),
                         option.price_tick, option.price_decs);
    };
    // Widest values the day can reach: the richest underlying at the start,
    // the poorest at the end.
    pricing.option_upper = option_value(call ? pricing.upper : pricing.lower, day_start);
    pricing.option_lower = option_value(call ? pricing.lower : pricing.upper, day_end);
    // The option settles at its value for the underlying settlement at 15:00 of the day.
    pricing.option_settlement =
        pricing.OptionPrice(pricing.settlement, civil::InstantOf(day, 15 * 3600));
    pricing.option_pre_settlement =
        option_value(pricing.pre_settlement, civil::InstantOf(calendar_.Previous(day), 15 * 3600));
  }
  return pricing;
}

}  // namespace corvlib::sim
