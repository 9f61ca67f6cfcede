/*
 * Answers the books' questions about instruments and quotes from the engine's instrument records
 * and the account's rate records. Every lookup goes through Node, which searches the main database
 * and falls back to loading from the catalogue, then reads the record's latest version. Margin and
 * commission are resolved by RateInForce from the account's rate record, when one exists, and from
 * the instrument's own figure. Options get a zero margin and an OptionTerms built from the
 * underlying. SettlementMarket replaces a quote's prices with the day's published settlement
 * price.
 */
#include "exchange/node_market.h"

#include <cmath>

#include "catalogue/catalogue.h"
#include "corvlib/node_db.h"
#include "corvlib/record_keys.h"
#include "exchange/option_accounting.h"
#include "exchange/rates.h"

namespace corvlib::exchange {
namespace {

// A multiple of 0 or below counts as 1.
double VolumeMultiple(const md::Instrument& inst) {
  return inst.volume_multiple > 0 ? inst.volume_multiple : 1;
}

bool IsOption(const md::Instrument& inst) { return (inst.ins_class & kInsOption) != 0; }

}  // namespace

NodePtr<md::Instrument> NodeMarket::Node(const std::string& symbol) const {
  auto node = context_.MainDb()->FindNode<md::Instrument>(symbol);
  if (!node) node = context_.LoadInstrument(symbol);
  return node;
}

std::shared_ptr<const md::Instrument> NodeMarket::Latest(const std::string& symbol) const {
  auto node = Node(symbol);
  return node ? node->latest.load() : nullptr;
}

bool NodeMarket::Terms(const std::string& symbol, InstrumentTerms* out) const {
  auto inst = Latest(symbol);
  if (!inst) return false;
  InstrumentTerms t;
  t.exchange_id = inst->exchange_id;
  t.instrument_id = inst->instrument_id;
  t.stock = (inst->ins_class & (kInsStock | kInsFund)) != 0;
  t.continuous = (inst->ins_class & kInsCont) != 0;
  t.index = (inst->ins_class & kInsIndex) != 0;
  t.expire_datetime = inst->expire_datetime;
  // Expired either by the record's flag or once the engine clock reaches a positive expiry time;
  // an expiry of 0 means none.
  t.expired =
      inst->expired || (inst->expire_datetime > 0 && context_.Now() >= inst->expire_datetime);
  t.volume_multiple = VolumeMultiple(*inst);
  // A non-finite tick becomes 0, which the order checks treat as no tick grid.
  t.price_tick = std::isfinite(inst->price_tick) ? inst->price_tick : 0;
  t.upper_limit = inst->upper_limit;
  t.lower_limit = inst->lower_limit;
  t.max_limit_order_volume = inst->max_limit_order_volume;
  t.max_market_order_volume = inst->max_market_order_volume;
  auto rate_value = Rate(inst->instrument_id);
  t.margin = RateInForce(rate_value ? &rate_value->margin : nullptr, inst->margin);
  t.commission = RateInForce(rate_value ? &rate_value->commission : nullptr, inst->commission);
  if (IsOption(*inst)) {
    t.option = true;
    // An option's margin field is zeroed; what a short option lot needs is carried in option_terms
    // instead.
    t.margin = 0;
    t.option_terms = OptionOf(*inst, t.volume_multiple);
    t.underlying_symbol = inst->underlying_symbol;
  }
  *out = t;
  return true;
}

// Resolves only the fields that marking needs, the same way Terms does.
bool NodeMarket::Lot(const std::string& symbol, LotTerms* out) const {
  auto inst = Latest(symbol);
  if (!inst) return false;
  auto rate_value = Rate(inst->instrument_id);
  out->volume_multiple = VolumeMultiple(*inst);
  out->margin = RateInForce(rate_value ? &rate_value->margin : nullptr, inst->margin);
  out->option = IsOption(*inst);
  if (out->option) {
    out->margin = 0;
    out->option_terms = OptionOf(*inst, out->volume_multiple);
  }
  return true;
}

// Without a quote for the underlying, its price stays NaN. Without the underlying's record, its
// margin stays NaN and its multiple 1, so the per-lot margin falls back to a share of a price that
// then counts as 0.
OptionTerms NodeMarket::OptionOf(const md::Instrument& option, double volume_multiple) const {
  OptionTerms o;
  o.call = option.option_class == md::kCall;
  o.strike = option.strike_price;
  QuoteView quote;
  if (Quote(option.underlying_symbol, &quote)) o.underlying_price = quote.last_price;
  double margin = kNaN, multiple = 1;
  if (auto under = Latest(option.underlying_symbol)) {
    auto rate = Rate(under->instrument_id);
    margin = RateInForce(rate ? &rate->margin : nullptr, under->margin);
    multiple = VolumeMultiple(*under);
  }
  o.underlying_margin =
      UnderlyingMarginPerOptionLot(margin, multiple, volume_multiple, o.underlying_price);
  auto own = Rate(option.instrument_id);
  o.set_margin = RateInForce(own ? &own->margin : nullptr, kNaN);
  return o;
}

std::shared_ptr<const future::InstrumentRate> NodeMarket::Rate(
    const std::string& instrument_id) const {
  auto rate = context_.MainDb()->FindNode<future::InstrumentRate>(
      InstrumentRateKey(account_key_, instrument_id));
  return rate ? rate->latest.load() : nullptr;
}

bool NodeMarket::Quote(const std::string& symbol, QuoteView* out) const {
  auto inst = Latest(symbol);
  if (!inst || inst->quote_ready == 0) return false;
  out->last_price = inst->last_price;
  out->bid_price1 = inst->bid_price[0];
  out->ask_price1 = inst->ask_price[0];
  out->settlement = inst->settlement;
  return true;
}

void RetainQuoteOf(EngineContext& context, const std::string& symbol) {
  context.RetainQuote(symbol);
  auto node = context.MainDb()->FindNode<md::Instrument>(symbol);
  auto inst = node ? node->latest.load() : nullptr;
  if (inst && IsOption(*inst) && !inst->underlying_symbol.empty()) {
    context.RetainQuote(inst->underlying_symbol);
  }
}

// A finite settlement price for the day ending at settlement_ overrides both last and settlement.
// It makes the quote known even when NodeMarket has none, leaving bid and ask as the caller passed
// them; otherwise the plain quote stands.
bool SettlementMarket::Quote(const std::string& symbol, QuoteView* out) const {
  const bool known = NodeMarket::Quote(symbol, out);
  const double price = context_.SettlementPrice(symbol, settlement_);
  if (!std::isfinite(price)) return known;
  out->settlement = price;
  out->last_price = price;
  return true;
}

}  // namespace corvlib::exchange
