#pragma once

// Values per (owner, day) for the days the clock is at. Putting in a value of
// a new day sweeps out the values of days more than `kept_days` away from it
// that were not asked for since a value of the day before that was put in.
// The cache thus holds what is live, however many days a session (or a walk
// back through history) has seen, while a value still asked for far from the
// clock's day (the last day of an expired contract) stays instead of being
// swept by each table of the clock's day and made again; a day asked for again
// after its sweep is simply made again (the market is a pure function).

#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

namespace corvlib::sim {

template <class V>
class RecentDays {
 public:
  explicit RecentDays(int64_t kept_days) : kept_days_(kept_days) {}

  V* Find(uint64_t owner, int64_t day) {
    auto it = values_.find({day, owner});
    if (it == values_.end()) return nullptr;
    it->second.used = generation_;
    return &it->second.value;
  }

  V& Insert(uint64_t owner, int64_t day, V value) {
    if (values_.empty() || day != last_inserted_day_) ++generation_;
    last_inserted_day_ = day;
    Sweep(values_.begin(), values_.lower_bound({day - kept_days_, 0}));
    Sweep(values_.lower_bound({day + kept_days_ + 1, 0}), values_.end());
    auto it = values_.insert_or_assign({day, owner}, Entry{std::move(value), generation_}).first;
    return it->second.value;
  }

  // Moves on when a value of another day is put in. A value counts as asked
  // for when found in the current generation: a caller that keeps a pointer
  // from Find finds it again once this has changed.
  uint64_t generation() const { return generation_; }

  size_t size() const { return values_.size(); }

 private:
  struct Entry {
    V value;
    uint64_t used;  // generation when last asked for or put in
  };
  using Map = std::map<std::pair<int64_t, uint64_t>, Entry>;  // by day first, for the sweep

  // Keeps what was asked for in this generation or the one before.
  void Sweep(typename Map::iterator from, typename Map::iterator to) {
    while (from != to) {
      from = from->second.used + 1 < generation_ ? values_.erase(from) : std::next(from);
    }
  }

  int64_t kept_days_;
  uint64_t generation_ = 0;
  int64_t last_inserted_day_ = 0;
  Map values_;
};

}  // namespace corvlib::sim
