#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "exchange/sim_types.h"

namespace corvlib::exchange {

// The orders of one book by order_id, with an index of the ones that may
// still be alive: matching, frozen funds and settlement walk that index, so a
// step costs the alive orders, never the whole history.
//
// Every order handed out for writing joins the index, whatever the caller then
// does to it; Prune drops the finished ones. So the index holds every alive
// order without the book having to report each change of status.
class OrderMap {
 public:
  using Map = std::map<std::string, SimOrder>;
  using const_iterator = Map::const_iterator;

  const_iterator begin() const { return orders_.begin(); }
  const_iterator end() const { return orders_.end(); }
  const_iterator find(const std::string& id) const { return orders_.find(id); }
  const SimOrder& at(const std::string& id) const { return orders_.at(id); }
  size_t size() const { return orders_.size(); }
  bool empty() const { return orders_.empty(); }
  size_t count(const std::string& id) const { return orders_.count(id); }

  // The order for writing, made when missing.
  SimOrder& operator[](const std::string& id) {
    maybe_alive_.insert(id);
    return orders_[id];
  }
  // The order for writing, null when missing.
  SimOrder* Find(const std::string& id) {
    auto it = orders_.find(id);
    if (it == orders_.end()) return nullptr;
    maybe_alive_.insert(id);
    return &it->second;
  }

  // Calls f(id, order) for each alive order, in order_id order (that of a walk
  // over all orders, so sums come out the same to the last bit).
  template <class F>
  void ForEachAlive(F&& f) const {
    for (const std::string& id : maybe_alive_) {
      auto it = orders_.find(id);
      if (it != orders_.end() && it->second.status == kAlive) f(id, it->second);
    }
  }
  std::vector<std::string> AliveIds() const {
    std::vector<std::string> ids;
    ForEachAlive([&](const std::string& id, const SimOrder&) { ids.push_back(id); });
    return ids;
  }
  // Drops the orders that finished since the last call from the index.
  void Prune() {
    for (auto it = maybe_alive_.begin(); it != maybe_alive_.end();) {
      auto o = orders_.find(*it);
      it =
          o != orders_.end() && o->second.status == kAlive ? std::next(it) : maybe_alive_.erase(it);
    }
  }

 private:
  Map orders_;
  std::set<std::string> maybe_alive_;
};

}  // namespace corvlib::exchange
