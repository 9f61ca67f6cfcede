/*
 * Computes option premiums, intrinsic and out-of-the-money values, margins and tick-grid prices.
 * Non-finite prices count as 0 in amounts, so a missing quote yields zero rather than NaN.
 */
#include "exchange/option_accounting.h"

#include <algorithm>
#include <cmath>

namespace corvlib::exchange {

namespace {

double Known(double v) { return std::isfinite(v) ? v : 0; }

}  // namespace

double OptionAmount(double price, int32_t volume, double volume_multiple) {
  return Known(price) * volume * volume_multiple;
}

double IntrinsicValue(const OptionTerms& option, double underlying) {
  if (!std::isfinite(underlying)) return 0;
  return std::max(option.call ? underlying - option.strike : option.strike - underlying, 0.0);
}

double OutOfTheMoney(const OptionTerms& option, double underlying) {
  if (!std::isfinite(underlying)) return 0;
  return std::max(option.call ? option.strike - underlying : underlying - option.strike, 0.0);
}

double UnderlyingMarginPerOptionLot(double underlying_margin, double underlying_multiple,
                                    double option_multiple, double underlying_price) {
  // For example, an underlying margin of 10000 per lot of multiple 10 with an option multiple of 1
  // gives 1000 per option lot. A multiple of 0 or below leaves the margin as it is.
  if (std::isfinite(underlying_margin) && underlying_margin > 0) {
    return underlying_multiple > 0 ? underlying_margin * option_multiple / underlying_multiple
                                   : underlying_margin;
  }
  return Known(underlying_price) * option_multiple * kCashUnderlyingMarginRate;
}

double ShortOptionMargin(const OptionTerms& option, double price, double volume_multiple) {
  if (std::isfinite(option.set_margin)) return option.set_margin;
  const double under = Known(option.underlying_margin);
  const double out = OutOfTheMoney(option, option.underlying_price) * volume_multiple;
  // For example, price 50, multiple 10, underlying margin 5000 and 100 out of the money give 500 +
  // max(5000 - 500, 2500) = 5000.
  return OptionAmount(price, 1, volume_multiple) + std::max(under - out / 2, under / 2);
}

double OnPriceTick(double price, double tick) {
  if (!(tick > 0) || !std::isfinite(price)) return price;
  const double ticks = std::round(price / tick);
  // The tick's decimals: a tick such as 0.0001 is no exact binary number.
  double scale = 1;
  // Multiplies by ten until tick times scale is whole, up to 1e9. A tick of 0.0001 gives 10000, so
  // 440 ticks round to 440 / 10000 = 0.044.
  while (scale < 1e9 && std::fabs(tick * scale - std::round(tick * scale)) > 1e-9 * tick * scale) {
    scale *= 10;
  }
  return std::round(ticks * tick * scale) / scale;
}

}  // namespace corvlib::exchange
