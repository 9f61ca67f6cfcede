#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvlib/future_commands.h"
#include "corvlib/lum_api.h"

namespace corvlib::extension {

// One order an agent sent, from its insert command to its end.
struct OwnOrder {
  std::shared_ptr<future::InsertOrder> insert;
  std::shared_ptr<future::CancelOrder> cancel;  // empty until cancelled
  int32_t traded = 0;                           // volume seen filled so far
  int32_t level = 0;                            // the sender's own tag
  double reference = 0;                         // the sender's own price (a hedge: its fill's)
  bool accepted = false;                        // its acceptance seen by Refresh

  int32_t direction() const { return insert->direction; }
  double price() const { return insert->limit_price; }
};

// A fill of an own order seen by Refresh, or a volume waiting for its order.
struct OwnFill {
  int32_t direction = 0;
  int32_t offset = 0;
  int32_t volume = 0;
  double price = 0;
};

// The orders an agent has sent for one account, trading unit and symbol: it
// sends inserts and cancels through the library's commands and follows them
// in the record database, as a script would.
class OwnOrders {
 public:
  OwnOrders(std::shared_ptr<LumApi> api, std::string account_key, int32_t unit, std::string symbol);
  ~OwnOrders();
  OwnOrders(const OwnOrders&) = delete;
  OwnOrders& operator=(const OwnOrders&) = delete;

  // A limit order for the day; answered in the next step.
  OwnOrder& Insert(int32_t direction, int32_t offset, int32_t volume, double price,
                   int32_t level = 0);
  // The instrument's largest limit order; 0: no limit.
  int32_t LargestOrder() const;
  // Limit orders for `volume` lots, each at most the instrument's largest
  // limit order (the exchange refuses a larger one); the number sent.
  int InsertInParts(int32_t direction, int32_t offset, int32_t volume, double price,
                    int32_t level = 0, double reference = 0);
  // Sends a cancel once; an order not accepted yet is cancelled once it is.
  void Cancel(OwnOrder& order);
  void CancelAll();

  // Follows the answers and the order records: refused inserts leave (their
  // texts are returned, oldest first, but for those refused because the
  // market does not trade now), fills are added to `fills`, finished orders
  // leave. Orders that leave with lots unfilled (refused, cancelled) are
  // added to `unfilled`, `traded` as far as they got.
  std::vector<std::string> Refresh(std::vector<OwnFill>* fills = nullptr,
                                   std::vector<OwnOrder>* unfilled = nullptr);
  // Whether Refresh saw an order accepted since the last call.
  bool TakeAccepted() { return std::exchange(newly_accepted_, false); }
  // Whether Refresh saw an insert refused because the market does not trade
  // now since the last call.
  bool TakeRefusedForHours() { return std::exchange(refused_for_hours_, false); }
  // Whether new orders should wait for the market: an insert was refused
  // because the market does not trade, and the symbol's quote still stands
  // where it stood then (its next move means the market trades again).
  bool WaitsForTheMarket();
  // From now on every refusal makes new orders wait so: for a sender that
  // would send the same order again at once.
  void WaitAfterEveryRefusal() { every_refusal_waits_ = true; }

  // Orders sent and not yet finished (accepted or not answered yet).
  std::list<OwnOrder>& orders() { return orders_; }
  bool empty() const { return orders_.empty(); }
  // Ids of accepted orders still alive.
  std::vector<std::string> AliveOrderIds() const;

  const std::string& symbol() const { return symbol_; }

  // The other agents of the account, unit and symbol (every other OwnOrders
  // on `api`'s records) must not rest an order that one in `direction` at
  // `price` would trade against, as an exchange matches such a pair as a
  // self-trade. Cancels their crossing orders (counted in `cancels`) and
  // returns whether none is left; while some are, the order waits, and the
  // others keep clear of it (below) until it is sent or ForgetWish is called.
  bool ClearOthersCrossing(int32_t direction, double price, int* cancels);
  void ForgetWish() { wish_.reset(); }
  // Calls `visit(direction, price)` for each order of the other agents (sent
  // and not ended) and each order they wait to send: for a sender that
  // keeps clear of them instead.
  void ForEachOthersOrder(const std::function<void(int32_t, double)>& visit) const;
  // Whether an order in `direction` at `price` would trade against one of those.
  bool CrossesOthers(int32_t direction, double price) const;

  // Calls `take(offset, volume)` for each close in `direction` that an
  // order of any agent (every OwnOrders of the account, unit and symbol on
  // `api`'s records) will make and that the position record does not show
  // frozen yet: sent and not answered, or accepted and not filed yet.
  static void ForEachUnfrozenClose(LumApi& api, const std::string& account_key, int32_t unit,
                                   const std::string& symbol, int32_t direction,
                                   const std::function<void(int32_t, int32_t)>& take);

 private:
  // Whether `other` is another agent's book of the same account, unit and symbol.
  bool SharesPosition(const OwnOrders& other) const;

  std::shared_ptr<LumApi> api_;
  const NodeDb* db_;  // the records it follows: what the agents of one API object share
  std::string account_key_;
  int32_t unit_;
  std::string symbol_;
  std::string exchange_id_;
  std::string instrument_id_;
  std::list<OwnOrder> orders_;
  std::optional<std::pair<int32_t, double>> wish_;  // direction and price it waits to send
  bool every_refusal_waits_ = false;
  bool newly_accepted_ = false;
  bool refused_for_hours_ = false;
  bool market_closed_ = false;    // a refusal of that kind not yet seen by WaitsForTheMarket
  int64_t closed_at_quote_ = -1;  // quote time of the last such refusal; -1 none
};

// Whether two prices are the same tick price (computed prices may differ in
// the last bits).
bool SamePrice(double a, double b);

// Whether an order in `direction` at `price` would trade against one in
// `other_direction` at `other_price`: a buy at or above a sell.
bool Crosses(int32_t direction, double price, int32_t other_direction, double other_price);

}  // namespace corvlib::extension
