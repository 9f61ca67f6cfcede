/*
 * Serves instrument terms and quotes to the exchange from two public maps that tests edit
 * directly. The constructor fills in copper, soybean meal and a stock, each quoted one tick either
 * side of its last price. AddOption adds options whose Terms are completed on every call from the
 * underlying's current last price and margin, so requoting the underlying changes later option
 * margins. Limit and Market build order requests from "EXCHANGE.ID" symbols.
 */
#pragma once

#include <map>
#include <string>

#include "exchange/market_access.h"
#include "exchange/option_accounting.h"

namespace corvlib::exchange::testing {

// A market of a few instruments whose quotes the test sets by hand.
class FakeMarket : public MarketAccess {
 public:
  FakeMarket() {
    InstrumentTerms cu;
    cu.exchange_id = "SHFE";
    cu.instrument_id = "cu2201";
    cu.volume_multiple = 5;
    cu.price_tick = 10;
    cu.upper_limit = 75000;
    cu.lower_limit = 65000;
    cu.max_limit_order_volume = 500;
    cu.margin = 35000;
    cu.commission = 5;
    terms["SHFE.cu2201"] = cu;

    // Copied from cu, so m keeps cu's max_limit_order_volume of 500. Its price limits are reset to
    // NaN.
    InstrumentTerms m = cu;
    m.exchange_id = "DCE";
    m.instrument_id = "m2201";
    m.volume_multiple = 10;
    m.price_tick = 1;
    m.upper_limit = m.lower_limit = kNaN;
    m.max_market_order_volume = 100;
    m.margin = 3000;
    m.commission = 1.5;
    terms["DCE.m2201"] = m;

    InstrumentTerms stock;
    stock.exchange_id = "SSE";
    stock.instrument_id = "600000";
    stock.stock = true;
    stock.price_tick = 0.01;
    terms["SSE.600000"] = stock;

    // Each bid and ask is one tick from the last price: 10 for copper, 1 for meal and 0.01 for the
    // stock.
    SetQuote("SHFE.cu2201", 70000, 69990, 70010);
    SetQuote("DCE.m2201", 3000, 2999, 3001);
    SetQuote("SSE.600000", 10, 9.99, 10.01);
  }

  // An option on `underlying`: multiple 10, commission 1 a lot; its terms
  // follow the underlying's last price and margin.
  void AddOption(const std::string& symbol, const std::string& underlying, bool call,
                 double strike) {
    // Split at the first dot: "DCE.m2201-C-3000" gives "DCE" and "m2201-C-3000". The option has no
    // margin field of its own; it comes from the underlying in Terms.
    InstrumentTerms o;
    auto dot = symbol.find('.');
    o.exchange_id = symbol.substr(0, dot);
    o.instrument_id = symbol.substr(dot + 1);
    o.volume_multiple = 10;
    o.price_tick = 0.5;
    o.commission = 1;
    o.option = true;
    o.option_terms.call = call;
    o.option_terms.strike = strike;
    o.underlying_symbol = underlying;
    terms[symbol] = o;
  }

  // Replaces the whole quote, so any settlement set earlier returns to QuoteView's default. Tests
  // that need one set quotes[s].settlement after calling this.
  void SetQuote(const std::string& symbol, double last, double bid, double ask) {
    QuoteView q;
    q.last_price = last;
    q.bid_price1 = bid;
    q.ask_price1 = ask;
    quotes[symbol] = q;
  }

  bool Terms(const std::string& symbol, InstrumentTerms* out) const override {
    auto it = terms.find(symbol);
    if (it == terms.end()) return false;
    *out = it->second;
    // Both maps must hold the underlying, since at() throws otherwise. The underlying margin per
    // option lot is worked out again from the current last price on every call.
    if (out->option) {
      const InstrumentTerms& under = terms.at(out->underlying_symbol);
      const double price = quotes.at(out->underlying_symbol).last_price;
      out->option_terms.underlying_price = price;
      out->option_terms.underlying_margin = UnderlyingMarginPerOptionLot(
          under.margin, under.volume_multiple, out->volume_multiple, price);
    }
    return true;
  }
  bool Quote(const std::string& symbol, QuoteView* out) const override {
    auto it = quotes.find(symbol);
    if (it == quotes.end()) return false;
    *out = it->second;
    return true;
  }

  std::map<std::string, InstrumentTerms> terms;
  std::map<std::string, QuoteView> quotes;
};

// Splits the symbol as AddOption does. For example, Limit("DCE.m2201", kBuy, kOpen, 2, 3001) asks
// for 2 lots at 3001.
inline OrderRequest Limit(const std::string& symbol, int32_t direction, int32_t offset,
                          int32_t volume, double price) {
  OrderRequest r;
  auto dot = symbol.find('.');
  r.exchange_id = symbol.substr(0, dot);
  r.instrument_id = symbol.substr(dot + 1);
  r.direction = direction;
  r.offset = offset;
  r.volume = volume;
  r.limit_price = price;
  return r;
}

inline OrderRequest Market(const std::string& symbol, int32_t direction, int32_t offset,
                           int32_t volume) {
  // A market order is a limit request at price 0, marked any-price and immediate-or-cancel.
  OrderRequest r = Limit(symbol, direction, offset, volume, 0);
  r.price_type = kAnyPrice;
  r.time_condition = kIoc;
  return r;
}

}  // namespace corvlib::exchange::testing
