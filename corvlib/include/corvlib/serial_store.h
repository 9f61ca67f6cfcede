#pragma once

// K-line and tick serials the library keeps up to date every update step, and
// the data manager that leads to them. Row ids are consecutive and only grow;
// rows sit in one indexable sequence, so a reader of the newest rows pays for
// those rows only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace corvlib {
namespace md {

struct KlineRow {
  int64_t datetime = 0;  // bar start, epoch nanoseconds
  double open = 0.0;
  double high = 0.0;
  double low = 0.0;
  double close = 0.0;
  int64_t volume = 0;
  int32_t open_oi = 0;   // open interest at the bar's start
  int32_t close_oi = 0;  // and at its end
};

struct TickRow {
  int64_t datetime = 0;
  int32_t trading_day = 0;  // yyyymmdd
  double last_price = 0.0;
  double average = 0.0;
  double highest = 0.0;
  double lowest = 0.0;
  std::array<double, 5> ask_price{};
  std::array<int32_t, 5> ask_volume{};
  std::array<double, 5> bid_price{};
  std::array<int32_t, 5> bid_volume{};
  int64_t volume = 0;
  double amount = 0.0;
  int64_t open_interest = 0;
};

template <class R>
class Serial {
 public:
  // Update number of the step in which the serial last changed.
  int64_t change_number = 0;

  // -1 while the serial has no data.
  int32_t NewestId() const { return first_id_ + static_cast<int32_t>(rows_.size()) - 1; }
  // Every id below it has no row (any more).
  int32_t OldestId() const { return first_id_; }
  // Empty for an id the serial does not keep.
  const R* FindRow(int32_t id) const {
    const int64_t at = static_cast<int64_t>(id) - first_id_;
    if (at < 0 || at >= static_cast<int64_t>(rows_.size())) return nullptr;
    return &rows_[static_cast<size_t>(at)].record;
  }

  // Counts the changes; a reader that keeps it asks later what moved since.
  int64_t revision() const { return revision_; }
  // Lowest id written after `revision` (NewestId() + 1 when none). Rows are
  // appended and only the newest one is rewritten, so the rows written after
  // any revision are the newest ones: this costs their number, not the length.
  int32_t FirstChangedAfter(int64_t revision) const {
    size_t at = rows_.size();
    while (at > 0 && rows_[at - 1].revision > revision) --at;
    return first_id_ + static_cast<int32_t>(at);
  }

  // Appends the next id, dropping the oldest rows beyond `keep`.
  void Append(R record, size_t keep) {
    rows_.push_back({std::move(record), ++revision_});
    while (rows_.size() > keep && rows_.size() > 1) {
      rows_.pop_front();
      ++first_id_;
    }
  }
  // The newest row moved (a forming bar); the serial must hold a row.
  void ReplaceNewest(R record) { rows_.back() = {std::move(record), ++revision_}; }

  // Rows older than the oldest one (oldest first) take the ids below it, for a
  // window asked for longer than the serial kept. Readers rewrite their window.
  void Prepend(const std::vector<R>& older) {
    if (older.empty()) return;
    ++revision_;
    for (auto it = older.rbegin(); it != older.rend(); ++it) {
      rows_.push_front({*it, revision_});
      --first_id_;
    }
    ++extensions_;
  }
  // Counts the calls of Prepend that added rows.
  int64_t extensions() const { return extensions_; }

 private:
  struct Entry {
    R record;
    int64_t revision;
  };
  // Consecutive ids from first_id_; a deque never moves kept rows.
  std::deque<Entry> rows_;
  int32_t first_id_ = 0;
  int64_t revision_ = 0;
  int64_t extensions_ = 0;
};

using KlineSerial = Serial<KlineRow>;
using TickSerial = Serial<TickRow>;

// K-line serials of one symbol by period in nanoseconds.
struct KlineHolder {
  std::map<int64_t, std::shared_ptr<KlineSerial>> by_duration;
  std::map<int64_t, std::shared_ptr<KlineSerial>> by_duration_extra;

  std::shared_ptr<KlineSerial> Find(int64_t duration_ns) const {
    if (auto it = by_duration.find(duration_ns); it != by_duration.end()) return it->second;
    if (auto it = by_duration_extra.find(duration_ns); it != by_duration_extra.end())
      return it->second;
    return nullptr;
  }
};

struct MdStore {
  std::map<std::string, std::shared_ptr<TickSerial>> ticks;
  std::map<std::string, std::shared_ptr<TickSerial>> ticks_extra;
  std::map<std::string, std::shared_ptr<KlineHolder>> klines;
  std::map<std::string, std::shared_ptr<KlineHolder>> klines_extra;

  std::shared_ptr<TickSerial> FindTick(const std::string& symbol) const {
    if (auto it = ticks.find(symbol); it != ticks.end()) return it->second;
    if (auto it = ticks_extra.find(symbol); it != ticks_extra.end()) return it->second;
    return nullptr;
  }
  std::shared_ptr<KlineHolder> FindKlines(const std::string& symbol) const {
    if (auto it = klines.find(symbol); it != klines.end()) return it->second;
    if (auto it = klines_extra.find(symbol); it != klines_extra.end()) return it->second;
    return nullptr;
  }
};

}  // namespace md

class DataManager {
 public:
  // Number of the current update step; must stay the first field.
  int64_t update_number = 0;
  std::shared_ptr<md::MdStore> md = std::make_shared<md::MdStore>();
};

}  // namespace corvlib
