#pragma once

#include <map>
#include <string>
#include <vector>

#include "exchange/alive_orders.h"
#include "exchange/sim_types.h"

namespace corvlib::exchange {

// The orders of one book by order_id, with an index of the alive ones
// (AliveOrders): matching, frozen funds and settlement read that index, so a
// step costs the orders it acts on, never the whole history.
//
// Every order handed out for writing is read again by the index at its next
// use, whatever the caller did to it meanwhile; so the index follows every
// change without the book having to report each one. A caller changes an
// order it was handed before the next look at the index, never after.
class OrderMap {
 public:
  using Map = std::map<std::string, SimOrder>;
  using const_iterator = Map::const_iterator;

  OrderMap() = default;
  // The index points into the map: a copy indexes its own orders anew.
  OrderMap(const OrderMap& other) : orders_(other.orders_) { IndexAll(); }
  OrderMap(OrderMap&& other) : orders_(std::move(other.orders_)) {
    IndexAll();
    other.Clear();
  }
  OrderMap& operator=(const OrderMap& other) {
    if (this != &other) {
      orders_ = other.orders_;
      IndexAll();
    }
    return *this;
  }
  OrderMap& operator=(OrderMap&& other) {
    if (this != &other) {
      orders_ = std::move(other.orders_);
      IndexAll();
      other.Clear();
    }
    return *this;
  }

  const_iterator begin() const { return orders_.begin(); }
  const_iterator end() const { return orders_.end(); }
  const_iterator find(const std::string& id) const { return orders_.find(id); }
  const SimOrder& at(const std::string& id) const { return orders_.at(id); }
  size_t size() const { return orders_.size(); }
  bool empty() const { return orders_.empty(); }
  size_t count(const std::string& id) const { return orders_.count(id); }

  // The order for writing, made when missing.
  SimOrder& operator[](const std::string& id) {
    auto it = orders_.try_emplace(id).first;
    touched_.push_back(it);
    return it->second;
  }
  // The order for writing, null when missing.
  SimOrder* Find(const std::string& id) {
    auto it = orders_.find(id);
    if (it == orders_.end()) return nullptr;
    touched_.push_back(it);
    return &it->second;
  }

  // Calls f(id, order) for each alive order, in order_id order.
  template <class F>
  void ForEachAlive(F&& f) const {
    Alive().ForEach(f);
  }
  std::vector<std::string> AliveIds() const {
    std::vector<std::string> ids;
    ids.reserve(Alive().size());
    ForEachAlive([&](const std::string& id, const SimOrder&) { ids.push_back(id); });
    return ids;
  }
  // What the alive orders freeze, all of them or one trading unit's.
  const FrozenFunds& Frozen() const { return Alive().Frozen(); }
  const FrozenFunds& Frozen(int32_t unit_id) const { return Alive().Frozen(unit_id); }
  // The alive orders matching may act on at the market's quotes, in the
  // order they were placed; see AliveOrders::MatchCandidates.
  std::vector<std::string> MatchCandidates(const MarketAccess& market) const {
    return Alive().MatchCandidates(market);
  }

 private:
  // The index, brought up to date with the orders handed out since its last
  // use.
  const AliveOrders& Alive() const {
    for (const_iterator it : touched_) alive_.Update(it);
    touched_.clear();
    return alive_;
  }
  void IndexAll() {
    alive_.Clear();
    touched_.clear();
    for (auto it = orders_.begin(); it != orders_.end(); ++it) touched_.push_back(it);
  }
  void Clear() {
    orders_.clear();
    alive_.Clear();
    touched_.clear();
  }

  Map orders_;
  // Brought up to date by reads, which are const.
  mutable AliveOrders alive_;
  mutable std::vector<const_iterator> touched_;  // handed out since the index's last use
};

}  // namespace corvlib::exchange
