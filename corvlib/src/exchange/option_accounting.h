#pragma once

// The arithmetic of options as the exchange books them. An option position is
// worth its price: the buyer pays the premium, the seller receives it and
// holds margin for the obligation; neither has a floating profit of its own.

#include <cstdint>
#include <limits>

namespace corvlib::exchange {

// What the option arithmetic needs of one option contract and its underlying.
struct OptionTerms {
  bool call = true;
  double strike = 0;
  double underlying_price = std::numeric_limits<double>::quiet_NaN();  // NaN while unknown
  double underlying_margin = 0;  // the underlying's margin for one option lot
  double set_margin = std::numeric_limits<double>::quiet_NaN();  // the account's per lot; NaN: none
};

// The share of the underlying's price taken as its margin when it has no
// margin of its own (an index or a fund).
inline constexpr double kCashUnderlyingMarginRate = 0.12;

// Money of `volume` lots at `price` (premium paid or received, market value).
double OptionAmount(double price, int32_t volume, double volume_multiple);

// What one unit of the option is worth exercised against `underlying`: 0 out
// of the money.
double IntrinsicValue(const OptionTerms& option, double underlying);

// How far one unit is out of the money (0 at or in the money; 0 while the
// underlying's price is unknown).
double OutOfTheMoney(const OptionTerms& option, double underlying);

// The underlying's margin carried by one option lot. A futures underlying has
// its margin per lot of its own multiple; an option lot stands for
// `option_multiple` units of it. An underlying without a margin (an index, a
// fund) is margined at a share of its price.
double UnderlyingMarginPerOptionLot(double underlying_margin, double underlying_multiple,
                                    double option_multiple, double underlying_price);

// Margin of one short lot at the option price `price`: the margin the account
// set for the option, else the option's value plus the larger of the
// underlying's margin less half the out-of-the-money amount, and half the
// underlying's margin.
double ShortOptionMargin(const OptionTerms& option, double price, double volume_multiple);

// A price on the grid of `tick` (0: as it is), free of the binary error of
// the arithmetic that made it: 440 ticks of 0.0001 are 0.044.
double OnPriceTick(double price, double tick);

}  // namespace corvlib::exchange
