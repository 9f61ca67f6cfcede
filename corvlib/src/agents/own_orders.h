#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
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

  // Calls `take(offset, volume)` for each close in `direction` that an
  // order of any agent (every OwnOrders of the account, unit and symbol on
  // `api`'s records) will make and that the position record does not show
  // frozen yet: sent and not answered, or accepted and not filed yet.
  static void ForEachUnfrozenClose(LumApi& api, const std::string& account_key, int32_t unit,
                                   const std::string& symbol, int32_t direction,
                                   const std::function<void(int32_t, int32_t)>& take);

 private:
  std::shared_ptr<LumApi> api_;
  const NodeDb* db_;  // the records it follows: what the agents of one API object share
  std::string account_key_;
  int32_t unit_;
  std::string symbol_;
  std::string exchange_id_;
  std::string instrument_id_;
  std::list<OwnOrder> orders_;
  bool every_refusal_waits_ = false;
  bool newly_accepted_ = false;
  bool market_closed_ = false;    // a refusal of that kind not yet seen by WaitsForTheMarket
  int64_t closed_at_quote_ = -1;  // quote time of the last such refusal; -1 none
};

// Whether two prices are the same tick price (computed prices may differ in
// the last bits).
bool SamePrice(double a, double b);

}  // namespace corvlib::extension
