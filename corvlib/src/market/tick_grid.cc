/*
 * Finds tick times on the tick-interval grid. It walks trading days from the one holding t,
 * backwards for LastTickTime and forwards for NextTickTime, and scans each day's intervals from
 * TradingHours. A search covers at most kSearchDays days and stays between listing and expiry.
 */
#include "tick_grid.h"

#include <algorithm>
#include <vector>

#include "market/market.h"
#include "time_grid.h"

namespace corvlib::sim {

std::optional<int64_t> TickGrid::LastTickTime(const InstrumentSpec& spec, int64_t t) {
  if (t < spec.list_datetime) return std::nullopt;
  // Expiry is exclusive, so t is capped one nanosecond before it.
  if (spec.expire_datetime != 0) t = std::min(t, spec.expire_datetime - 1);
  int64_t day = calendar_.TradingDayOf(t);
  for (int searched = 0; searched < kSearchDays; ++searched) {
    const std::vector<Interval>& intervals = trading_hours_.Intervals(spec, day);
    for (auto it = intervals.rbegin(); it != intervals.rend(); ++it) {
      // The intervals are scanned newest first. The first one starting at or before t holds the
      // answer: t capped inside its exclusive end, then floored to the grid.
      if (it->first <= t) return FloorToStep(std::min(t, it->second - 1), tick_interval_ns_);
    }
    day = calendar_.Previous(day);
    // The walk stops once a day's span ended at or before listing, since no earlier day can hold a
    // tick.
    if (calendar_.SpanEnd(day) <= spec.list_datetime) break;
  }
  return std::nullopt;
}

int64_t TickGrid::NextTickTime(const InstrumentSpec& spec, int64_t t) {
  if (spec.expire_datetime != 0 && t >= spec.expire_datetime) return kNoEvent;
  // The first candidate is the first grid point strictly after t, and not before listing.
  const int64_t first_candidate = std::max(CeilToStep(t + 1, tick_interval_ns_),
                                           CeilToStep(spec.list_datetime, tick_interval_ns_));
  int64_t day = calendar_.TradingDayOf(first_candidate);
  for (int searched = 0; searched < kSearchDays; ++searched) {
    for (const Interval& interval : trading_hours_.Intervals(spec, day)) {
      // The intervals are scanned in order. The first that ends after the candidate yields its
      // start or the candidate, whichever is later.
      if (interval.second > first_candidate) return std::max(interval.first, first_candidate);
    }
    day = calendar_.Next(day);
    if (spec.expire_datetime != 0 && calendar_.SpanStart(day) >= spec.expire_datetime) break;
  }
  return kNoEvent;
}

}  // namespace corvlib::sim
