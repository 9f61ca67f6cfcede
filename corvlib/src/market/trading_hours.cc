/*
 * Answers when a symbol trades by resolving the contract it shows on a trading day and asking the
 * calendar for that contract's intervals, which a small hashed cache keeps. InsideInterval and
 * NextSessionEvent both read through Intervals.
 */
#include "trading_hours.h"

#include <algorithm>

#include "market/market.h"
#include "random.h"

namespace corvlib::sim {

const std::vector<Interval>& TradingHours::Intervals(const InstrumentSpec& spec, int64_t day) {
  // A pair that hashes to an occupied slot evicts it, so a returned reference can change on the
  // next call.
  Kept& kept = kept_[Hash(static_cast<uint64_t>(spec.index), static_cast<uint64_t>(day)) % kKept];
  if (kept.spec == &spec && kept.day == day) return kept.intervals;
  kept.spec = &spec;
  kept.day = day;
  const InstrumentSpec* resolved = contracts_.Resolve(spec, day);
  if (resolved == nullptr) {
    kept.intervals.clear();
  } else {
    calendar_.Intervals(*resolved, day, kept.intervals);
  }
  return kept.intervals;
}

bool TradingHours::InsideInterval(const InstrumentSpec& spec, int64_t t) {
  for (const Interval& interval : Intervals(spec, calendar_.TradingDayOf(t))) {
    if (interval.first <= t && t < interval.second) return true;
  }
  return false;
}

int64_t TradingHours::NextSessionEvent(const InstrumentSpec& spec, int64_t t) {
  if (spec.expire_datetime != 0 && t >= spec.expire_datetime) return kNoEvent;
  int64_t day = calendar_.TradingDayOf(std::max(t, spec.list_datetime));
  for (int searched = 0; searched < kSearchDays; ++searched) {
    for (const Interval& interval : Intervals(spec, day)) {
      // Within a day the first boundary after t wins: the open of an interval still ahead of t, or
      // the close of the one t lies in.
      if (interval.first > t) return interval.first;
      if (interval.second > t) return interval.second;
    }
    day = calendar_.Next(day);
  }
  return kNoEvent;
}

}  // namespace corvlib::sim
