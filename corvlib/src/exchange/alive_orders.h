#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "exchange/exact_sum.h"
#include "exchange/market_access.h"
#include "exchange/sim_types.h"

namespace corvlib::exchange {

// One order of a book's table by order_id.
using OrderEntry = std::map<std::string, SimOrder>::const_iterator;

// Whether the order with id `a` was placed before the one with id `b`: an id
// is its book's sequence number, so the shorter one came first ("2" before
// "10").
inline bool PlacedBefore(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// What the alive orders of a book hold back.
struct FrozenFunds {
  ExactSum margin;
  ExactSum commission;
  ExactSum premium;
  int orders = 0;
};

// The alive orders of one book, kept three ways: by order_id; the resting
// ones per symbol and side by price, so that matching looks only at those the
// best price crosses; and the funds they freeze, in sums kept as orders come
// and go. Fed with each order whose state may have changed (Update), so that
// none of it walks the alive orders.
class AliveOrders {
 public:
  // Reads the order as it is now: files it, moves it or drops it.
  void Update(OrderEntry order);
  void Clear();

  // Calls f(id, order) for each alive order in order_id order.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& [order, seen] : alive_) f(order->first, order->second);
  }
  size_t size() const { return alive_.size(); }
  const FrozenFunds& Frozen() const { return frozen_; }
  // Of one trading unit.
  const FrozenFunds& Frozen(int32_t unit_id) const;

  // The orders matching may end or mark at the market's quotes, in the order
  // they were placed (the order matching goes through them): those that have not met the
  // book yet, and the resting ones whose limit the opposite best price
  // reaches. Every other alive order would stay as it is.
  std::vector<std::string> MatchCandidates(const MarketAccess& market) const;

 private:
  struct ById {
    bool operator()(OrderEntry a, OrderEntry b) const { return a->first < b->first; }
  };
  // Resting orders of one symbol by limit; a market order's is the farthest.
  using Levels = std::multimap<double, OrderEntry>;
  struct Book {
    Levels buys;
    Levels sells;
  };
  using Books = std::map<std::string, Book>;  // by symbol
  // What the index filed of an alive order: taken out again as it was put in.
  struct Seen {
    int32_t unit_id = 0;
    double frozen_margin = 0;
    double frozen_commission = 0;
    double frozen_premium = 0;
    Books::iterator book;  // resting orders: where they rest
    Levels* side = nullptr;
    Levels::iterator level;
  };

  void Add(OrderEntry order);
  void Remove(std::map<OrderEntry, Seen, ById>::iterator it);
  static void Count(FrozenFunds& funds, const Seen& seen, int sign);

  std::map<OrderEntry, Seen, ById> alive_;
  // Alive orders that have not met the book (or have no price to rest at):
  // matching looks at each of them every step.
  std::set<OrderEntry, ById> unmet_;
  Books books_;
  FrozenFunds frozen_;
  std::map<int32_t, FrozenFunds> unit_frozen_;  // units with alive orders
};

}  // namespace corvlib::exchange
