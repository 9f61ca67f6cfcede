/*
 * Copies catalogue and simulated market data into an md::Instrument record. FillContractFields
 * writes the contract's fixed fields plus two that depend on the time: the expired flag, and for a
 * main continuous symbol the symbol of its main contract found through Catalogue::MainContract.
 * FillQuoteFields writes only the market fields, which the contract fields do not overlap, so the
 * two calls can come in either order.
 */
#include "catalogue/instrument_fill.h"

#include <algorithm>
#include <limits>

namespace corvlib {
namespace {

// Record counts are 32-bit; a simulated day never comes near, but never wrap.
int32_t Count(int64_t v) {
  // Negatives become 0 and anything above the 32-bit limit stops there: 3,000,000,000 becomes
  // 2,147,483,647.
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

void FillContractFields(const InstrumentSpec& spec, const Catalogue& catalogue, int64_t at,
                        md::Instrument& out) {
  out.exchange_id = spec.exchange_id;
  out.ins_class = spec.ins_class;
  out.trading_time_day = spec.day_periods();
  out.trading_time_night = spec.night_periods();
  out.symbol = spec.symbol;
  out.instrument_id = spec.instrument_id;
  out.instrument_name = spec.instrument_name;
  // Main and index symbols get an empty trading code; options with an option code use it (a fund
  // option's instrument id is a number); everything else trades under its instrument id.
  out.trading_code = spec.IsContinuous()        ? std::string()
                     : spec.option_code.empty() ? spec.instrument_id
                                                : spec.option_code;
  out.price_tick = spec.price_tick;
  out.price_decs = spec.price_decs;
  out.expired = spec.IsExpiredAt(at);
  out.underlying_symbol = spec.underlying_symbol;
  // Only main continuous symbols look up their underlying by time; index symbols keep the
  // catalogue's underlying text.
  if (spec.ins_class == kInsCont) {
    const InstrumentSpec* main = catalogue.MainContract(spec, at);
    out.underlying_symbol = main != nullptr ? main->symbol : std::string();
  }
  out.volume_multiple = spec.volume_multiple;
  out.max_market_order_volume = spec.max_market_order_volume;
  out.max_limit_order_volume = spec.max_limit_order_volume;
  out.expire_datetime = spec.expire_datetime;
  out.last_exercise_datetime = spec.last_exercise_datetime;
  out.last_exercise_date = spec.exercise_date;
  out.option_class = spec.option_class;
  out.strike_price = spec.strike_price;
  out.exercise_type = spec.exercise_type;
  out.delivery_year = spec.delivery_year;
  out.delivery_month = spec.delivery_month;
  out.product_id = spec.product_id;
  out.margin = spec.margin;
  out.commission = spec.commission;
}

void FillQuoteFields(const MarketQuote& quote, md::Instrument& out) {
  // An invalid quote leaves every market field as it was, so a record keeps whatever earlier
  // values it held.
  if (!quote.valid) return;
  const TickData& t = quote.tick;
  out.datetime = t.datetime;
  // Copies five levels of each side of the book.
  for (int i = 0; i < 5; ++i) {
    out.ask_price[i] = t.ask_price[i];
    out.ask_volume[i] = t.ask_volume[i];
    out.bid_price[i] = t.bid_price[i];
    out.bid_volume[i] = t.bid_volume[i];
  }
  out.last_price = t.last_price;
  out.highest = t.highest;
  out.lowest = t.lowest;
  out.amount = t.amount;
  // Volumes and open interest pass through Count because the record fields are 32-bit.
  out.volume = Count(t.volume);
  out.open_interest = Count(t.open_interest);
  out.pre_open_interest = Count(quote.pre_open_interest);
  out.pre_close = quote.pre_close;
  out.open = quote.open;
  out.close = quote.close;
  out.upper_limit = quote.upper_limit;
  out.lower_limit = quote.lower_limit;
  out.average = t.average;
  out.pre_settlement = quote.pre_settlement;
  out.settlement = quote.settlement;
}

}  // namespace corvlib
