#pragma once

// Trading days and the intervals in which an instrument trades.
//
// A trading day (a calendar date D) covers [end of the previous trading day,
// D 16:00 China time). With sessions only business days are trading days and
// the instrument trades inside its periods: night periods on the evening of
// the previous trading day, day periods on D. Without sessions it trades over
// the whole trading day, every day.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"

namespace corvlib::sim {

using Interval = std::pair<int64_t, int64_t>;  // [start, end)

class TradingCalendar {
 public:
  explicit TradingCalendar(bool sessions) : sessions_(sessions) {}

  bool sessions() const { return sessions_; }
  // Day number of the trading day an instant belongs to.
  int64_t TradingDayOf(int64_t t) const;
  int64_t Previous(int64_t day) const;
  int64_t Next(int64_t day) const;
  int64_t SpanStart(int64_t day) const;
  int64_t SpanEnd(int64_t day) const;
  // Trading intervals of an instrument on a trading day, in time order,
  // cut to its listing and expiry.
  void Intervals(const InstrumentSpec& spec, int64_t day, std::vector<Interval>& out) const;
  // Count of trading days from the epoch: the index used for multi-day bars.
  int64_t Ordinal(int64_t day) const;
  int64_t DayOfOrdinal(int64_t ordinal) const;

 private:
  static constexpr int64_t kNoEnd = INT64_MAX;
  // Period texts of a product in seconds of the day: night periods first.
  struct PeriodSeconds {
    std::vector<Interval> night, day;
  };
  const PeriodSeconds& SecondsOf(const ProductSpec& product) const;

  bool sessions_;
  // Filled on first use; the calendar's owner serialises the calls.
  mutable std::unordered_map<const ProductSpec*, PeriodSeconds> seconds_;
};

}  // namespace corvlib::sim
