#pragma once

// Values per (owner, day) for the days the clock is at: each value put in
// sweeps out those of days more than `kept_days` away from its own. The cache
// thus holds what is live, however many days a session (or a walk back through
// history) has seen; a day asked for again is simply made again (the market
// is a pure function).

#include <cstdint>
#include <map>
#include <utility>

namespace corvlib::sim {

template <class V>
class RecentDays {
 public:
  explicit RecentDays(int64_t kept_days) : kept_days_(kept_days) {}

  V* Find(uint64_t owner, int64_t day) {
    auto it = values_.find({day, owner});
    return it == values_.end() ? nullptr : &it->second;
  }

  V& Insert(uint64_t owner, int64_t day, V value) {
    values_.erase(values_.begin(), values_.lower_bound({day - kept_days_, 0}));
    values_.erase(values_.lower_bound({day + kept_days_ + 1, 0}), values_.end());
    return values_.insert_or_assign({day, owner}, std::move(value)).first->second;
  }

  size_t size() const { return values_.size(); }

 private:
  int64_t kept_days_;
  std::map<std::pair<int64_t, uint64_t>, V> values_;  // by day first, for the sweep
};

}  // namespace corvlib::sim
