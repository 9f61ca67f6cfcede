#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "exchange/futures_book.h"
#include "exchange/market_access.h"
#include "exchange/order_map.h"
#include "exchange/sim_types.h"

namespace corvlib::exchange {

// An amount of money in whole cents, without binary error.
double Money(double amount);

// Fees of the simulated stock account, each in whole cents.
struct StockFees {
  static constexpr double kCommissionRate = 0.0003;
  static constexpr double kMinCommission = 5;
  static constexpr double kStampDutyRate = 0.001;  // sells only
  static constexpr int32_t kLot = 100;
  static double Of(int32_t direction, double amount);
};

// The cash account of one stock user key: buys in lots of 100, shares bought
// today sellable from the next trading day on.
class StockBook {
 public:
  explicit StockBook(double initial_funds = 0);

  std::string CheckInsert(const OrderRequest& req, const InstrumentTerms& terms,
                          const QuoteView& quote) const;
  SimOrder& Accept(const OrderRequest& req, const QuoteView& quote, int64_t now);
  MatchResult Match(const std::string& order_id, const MarketAccess& market, int64_t now,
                    const std::string& trading_day);
  // Whether Match would fill or cancel the order now; see ProbeMatch.
  bool Probe(const std::string& order_id, const MarketAccess& market);
  std::string Cancel(const std::string& order_id, const std::string& last_msg);
  std::string Transfer(double amount, bool add);
  void Recompute(const MarketAccess& market);
  void Settle(const MarketAccess& market);
  std::vector<std::string> AliveOrderIds() const;

  StockAccountState account;
  std::map<std::string, StockPositionState> positions;  // by symbol
  OrderMap orders;
  std::vector<SimTrade> trades;  // every fill, oldest first
  int64_t order_seq = 0;
  int64_t trade_seq = 0;

 private:
  SimTrade Fill(SimOrder& order, double price, int64_t now, const std::string& trading_day);
  // The alive order with its quote; null when either is missing.
  SimOrder* Matchable(const std::string& order_id, const MarketAccess& market, QuoteView* quote);
  void Unfreeze(SimOrder& order);
};

}  // namespace corvlib::exchange
