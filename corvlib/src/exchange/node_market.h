#pragma once

#include <memory>
#include <string>

#include "corvlib/md_records.h"
#include "engine/engine_extension.h"
#include "exchange/market_access.h"

namespace corvlib::exchange {

// The market as the API object's records show it: instrument nodes for
// contract data and quotes, the account's rate records for per-lot rates.
class NodeMarket : public MarketAccess {
 public:
  NodeMarket(EngineContext& context, std::string account_key)
      : context_(context), account_key_(std::move(account_key)) {}

  bool Terms(const std::string& symbol, InstrumentTerms* out) const override;
  bool Quote(const std::string& symbol, QuoteView* out) const override;
  bool Lot(const std::string& symbol, LotTerms* out) const override;
  // The instrument node of a symbol (loaded from the catalogue when needed).
  NodePtr<md::Instrument> Node(const std::string& symbol) const;

 private:
  // The newest instrument record of a symbol, if it is known.
  std::shared_ptr<const md::Instrument> Latest(const std::string& symbol) const;
  // The account's rate record of an instrument, if one was set.
  std::shared_ptr<const future::InstrumentRate> Rate(const std::string& instrument_id) const;
  // An option's terms against its underlying's quote (as this market shows
  // it) and margin in force.
  OptionTerms OptionOf(const md::Instrument& option, double volume_multiple) const;

  EngineContext& context_;
  std::string account_key_;
};

// Keeps the symbol's quote updated every step, and an option's underlying's
// too: the option's margin and its value at expiry follow it.
void RetainQuoteOf(EngineContext& context, const std::string& symbol);

// The market as of one daily settlement: the quotes' settlement price is the
// one the market published for the trading day ending at `settlement`, so a
// day settled late is settled at its own prices.
class SettlementMarket : public NodeMarket {
 public:
  SettlementMarket(EngineContext& context, std::string account_key, int64_t settlement)
      : NodeMarket(context, std::move(account_key)), context_(context), settlement_(settlement) {}

  bool Quote(const std::string& symbol, QuoteView* out) const override;

 private:
  EngineContext& context_;
  int64_t settlement_;
};

}  // namespace corvlib::exchange
