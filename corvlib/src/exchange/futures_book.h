#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "exchange/market_access.h"
#include "exchange/order_map.h"
#include "exchange/sim_types.h"

namespace corvlib::exchange {

// What one matching attempt did to an order.
struct MatchResult {
  std::optional<SimTrade> trade;
  bool cancelled = false;  // an IOC order that could not fill
};

// A position closed by the exchange when its contract expired.
struct ExpiryClose {
  std::string symbol;
  SimTrade trade;
  std::string note;  // what the account's notice says
};

// Positions by FuturesBook::PositionKey.
using FuturePositions = std::map<std::string, FuturePositionState>;

// The futures account of one user key: funds, positions per (unit, symbol),
// orders and the arithmetic between them. Pure state: the exchange decides
// when to call what and publishes the result as records.
class FuturesBook {
 public:
  explicit FuturesBook(double initial_balance = 0);

  // Refusal text for an order, empty when it may be accepted.
  std::string CheckInsert(const OrderRequest& req, const InstrumentTerms& terms,
                          const QuoteView& quote) const;
  // Books an order that passed the checks: assigns its id and freezes funds or
  // closable volume. The quote prices what a market order freezes.
  SimOrder& Accept(const OrderRequest& req, const InstrumentTerms& terms, int64_t now,
                   const QuoteView& quote = QuoteView());
  // Tries to fill an alive order against the quote.
  MatchResult Match(const std::string& order_id, const MarketAccess& market, int64_t now);
  // Whether Match would fill or cancel the order now; see ProbeMatch.
  bool Probe(const std::string& order_id, const MarketAccess& market);
  // Refusal text, empty when the order was cancelled.
  std::string Cancel(const std::string& order_id, const std::string& last_msg);
  // Moves funds; refusal text, empty on success.
  std::string Transfer(double amount, bool add);
  // Marks every position to the current quotes, at the settlement price once
  // a quote's day is over, and recomputes the account.
  void Recompute(const MarketAccess& market);
  // Daily settlement: cancels resting orders, marks positions to the
  // settlement price, moves today's volumes to history and starts a new day.
  // Returns the account as the day closed; `day_positions`, when given,
  // receives the positions as the day closed, before they are carried over.
  FutureAccountState Settle(const MarketAccess& market, FuturePositions* day_positions = nullptr);
  // Closes every position in a contract that expired by `settlement` at the
  // quote's settlement price, an option at its intrinsic value against the
  // underlying's: one finished order and its trade per side. Alive orders on
  // those contracts are cancelled first.
  std::vector<ExpiryClose> CloseExpired(const MarketAccess& market, int64_t settlement);

  std::vector<std::string> AliveOrderIds() const;
  static std::string PositionKey(int32_t unit_id, const std::string& symbol);
  FuturePositionState& PositionOf(int32_t unit_id, const std::string& exchange_id,
                                  const std::string& instrument_id);

  // Unit account: the unit's own profits, commission, margin and frozen
  // funds, beside the whole account's available funds.
  FutureAccountState UnitAccount(int32_t unit_id) const;

  FutureAccountState account;
  FuturePositions positions;  // by PositionKey
  OrderMap orders;            // by order_id
  // Every fill, oldest first; the exchange lets a local account's go once
  // published.
  std::vector<SimTrade> trades;
  int64_t order_seq = 0;
  int64_t trade_seq = 0;
  bool has_traded = false;

 private:
  SimTrade Fill(SimOrder& order, double price, const InstrumentTerms& terms, int64_t now);
  // The alive order with its terms and quote; null when any is missing.
  SimOrder* Matchable(const std::string& order_id, const MarketAccess& market,
                      InstrumentTerms* terms, QuoteView* quote);
  void Unfreeze(SimOrder& order);
  // Marks every position at its last price and recomputes the account.
  void Aggregate(const MarketAccess& market);
  static void MarkSide(FutureSide& side, int sign, double last, const LotTerms& lot);
};

// A side stored before lots were kept: yesterday's volume and today's each
// become one lot at the side's average prices, so its figures stay the same.
void LotsFromAverages(FutureSide& side);

// Volume of a side that an order with this offset may still close.
int32_t ClosableVolume(const FutureSide& side, const std::string& exchange_id, int32_t offset);

}  // namespace corvlib::exchange
