#pragma once

// K-line and tick serials the library keeps up to date every update step, and
// the data manager that leads to them. Rows are immutable records swapped
// into their nodes; row ids are consecutive and only grow.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace corvlib {
namespace md {

// A record held in two slots: readers take `preferred`, else `fallback`;
// both empty means the record is absent.
template <class R>
struct SerialNode {
  std::shared_ptr<const R> preferred;
  std::shared_ptr<const R> fallback;

  std::shared_ptr<const R> Get() const { return preferred ? preferred : fallback; }
};

struct SerialSummary {
  int32_t newest_id = -1;  // -1 while the serial has no data
  int32_t oldest_id = -1;  // first row still kept
};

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
struct Serial {
  // Update number of the step in which the serial last changed.
  int64_t change_number = 0;
  std::shared_ptr<SerialNode<SerialSummary>> summary = std::make_shared<SerialNode<SerialSummary>>();
  // Looked up in turn: `rows` holds every kept row; `recent` is left empty
  // here and exists so that readers follow the two-index lookup.
  std::map<int32_t, std::shared_ptr<SerialNode<R>>> rows;
  std::map<int32_t, std::shared_ptr<SerialNode<R>>> recent;

  std::shared_ptr<SerialNode<R>> FindRow(int32_t id) const {
    if (auto it = rows.find(id); it != rows.end()) return it->second;
    if (auto it = recent.find(id); it != recent.end()) return it->second;
    return nullptr;
  }
  int32_t NewestId() const {
    auto s = summary ? summary->Get() : nullptr;
    return s ? s->newest_id : -1;
  }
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
