#pragma once

#include <string>

#include "exchange/sim_types.h"

namespace corvlib::exchange {

// How the books see the market: instrument terms (per-lot rates already
// resolved for the account) and the current best prices.
class MarketAccess {
 public:
  virtual ~MarketAccess() = default;
  virtual bool Terms(const std::string& symbol, InstrumentTerms* out) const = 0;
  virtual bool Quote(const std::string& symbol, QuoteView* out) const = 0;
  // The multiple and margin alone (with an option's terms): marking runs
  // every step, so a market may serve these without building whole terms.
  virtual bool Lot(const std::string& symbol, LotTerms* out) const {
    InstrumentTerms terms;
    if (!Terms(symbol, &terms)) return false;
    out->volume_multiple = terms.volume_multiple;
    out->margin = terms.margin;
    out->option = terms.option;
    out->option_terms = terms.option_terms;
    return true;
  }
};

// Whether the exchange tells closing today's position from older ones.
inline bool SplitsCloseToday(const std::string& exchange_id) {
  return exchange_id == "SHFE" || exchange_id == "INE";
}

inline bool IsPositive(double v) { return v > 0 && v == v; }

}  // namespace corvlib::exchange
