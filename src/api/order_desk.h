#pragma once

// The order desks of the API object: one per kind of account. A desk owns
// the kind's views of orders, trades and positions, inserts and cancels its
// orders, files a refused insert as a local order and makes the keys of its
// records. LumPythonApi forwards the Python names to them.

#include <pybind11/pybind11.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "api/order_kinds.h"
#include "corvlib/content_node.h"
#include "corvlib/node_view.h"
#include "objects/future/node_maps.h"

namespace corvlib {
class UserCommand;
}  // namespace corvlib

namespace lumora2 {

class LumPythonApi;

template <class Kind>
class OrderDesk {
 public:
  using Order = typename Kind::Order;
  using Trade = typename Kind::Trade;
  using Position = typename Kind::Position;
  using Account = typename Kind::Account;
  template <class T>
  using NodePtr = std::shared_ptr<corvlib::ContentNode<T>>;
  // Kept for the API object's lifetime; keys as each desk describes.
  template <class T>
  using Views = std::map<std::string, std::shared_ptr<corvlib::NodeDbView<T>>>;

  explicit OrderDesk(LumPythonApi& api) : api_(api) {}
  OrderDesk(const OrderDesk&) = delete;
  OrderDesk& operator=(const OrderDesk&) = delete;

  // Sends at once; the outcome is printed as a notice during a later step.
  void Cancel(pybind11::object order_or_order_id);
  NodePtr<Order> GetOrder(const std::string& order_id);
  NodePtr<Trade> GetTrade(const std::string& trade_id);
  // Ids count per account, so API objects side by side share them: an order
  // object is this one's only when it is the record this object files under
  // its id. Any other (an id passes) is refused as an ArgumentError opened by
  // `failed` and naming both API objects.
  void RequireOwnOrder(pybind11::handle order, const std::string& order_id,
                       const char* failed) const;

  const Views<Order>& order_views() const { return order_views_; }
  const Views<Trade>& trade_views() const { return trade_views_; }
  const Views<Position>& position_views() const { return position_views_; }

 protected:
  // Sends a filled insert and waits for the answer: the accepted order's node
  // (empty when its record has not arrived yet), or a finished local order
  // carrying the library's refusal.
  NodePtr<Order> Place(const std::shared_ptr<typename Kind::InsertCommand>& command,
                       std::int32_t volume);

  LumPythonApi& api_;
  Views<Order> order_views_;
  Views<Trade> trade_views_;
  Views<Position> position_views_;

 private:
  NodePtr<Order> FileLocalFailedOrder(const typename Kind::InsertCommand& command,
                                      std::int32_t volume);
  void OnCancelDone(const std::string& order_id, const corvlib::UserCommand& command);
  // Whether `api` files `node` under `order_id`.
  static bool Files(const LumPythonApi& api, const NodePtr<Order>& node,
                    const std::string& order_id);
};

// Orders and trading data of the futures account, per trading unit (0: the
// whole account; a unit call resolves 0 to the account's default unit).
class FuturesDesk : public OrderDesk<FuturesKind> {
 public:
  using OrderDesk::OrderDesk;

  NodePtr<Order> Insert(const std::string& symbol, const std::string& direction,
                        const std::string& offset, std::int32_t volume,
                        pybind11::object limit_price, std::int32_t trading_unit);
  NodePtr<Account> GetAccount(std::int32_t trading_unit);
  OrderMap& GetOrders(std::int32_t trading_unit);
  TradeMap& GetTrades(std::int32_t trading_unit);
  PositionMap& GetPositions(std::int32_t trading_unit);
  NodePtr<Position> GetPosition(const std::string& symbol, std::int32_t trading_unit);

  // By account key and unit, made by GetAccount; the change test reads them.
  const Views<Account>& account_views() const { return account_views_; }

 private:
  std::shared_ptr<Position> NewPosition(const std::string& symbol, std::int32_t unit);

  Views<Account> account_views_;
};

// Orders and trading data of the stock account (no trading units).
class StockDesk : public OrderDesk<StockKind> {
 public:
  using OrderDesk::OrderDesk;

  // The direction is exactly "BUY" or "SELL".
  NodePtr<Order> Insert(const std::string& symbol, const std::string& direction,
                        std::int32_t volume, pybind11::object limit_price);
  NodePtr<Account> GetAccount();
  // Key-less forms give the view's map, which Python receives as a new dict.
  const corvlib::NodeMap<Order>& GetOrders();
  const corvlib::NodeMap<Trade>& GetTrades();
  const corvlib::NodeMap<Position>& GetPositions();
  // A symbol the account does not hold gets an empty position put for it.
  NodePtr<Position> GetPosition(const std::string& symbol);

 private:
  // The map of the view of the account's records of one type, made at the
  // first call and cached under the account key; `key_of` gives a record's key.
  template <class Record, class KeyOf>
  const corvlib::NodeMap<Record>& AccountMap(Views<Record>& views, KeyOf key_of);
};

// Shared by both desks' inserts.
namespace order_entry {
// Subscribes the quote and waits for it unless its data is there already.
void AwaitQuote(LumPythonApi& api, const std::string& symbol);
// The limit price as Python's float() reads it (numbers and numeric texts
// alike); NaN, a truth value and anything float() refuses are refused with
// `message`.
double LimitPrice(pybind11::handle limit_price, const char* message);
}  // namespace order_entry

}  // namespace lumora2
