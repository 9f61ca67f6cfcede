#include "trading_hours.h"

#include <algorithm>

#include "corvlib/market.h"

namespace corvlib::sim {

void TradingHours::Intervals(const InstrumentSpec& spec, int64_t day,
                             std::vector<Interval>& out) {
  const InstrumentSpec* resolved = contracts_.Resolve(spec, day);
  if (resolved == nullptr) {
    out.clear();
    return;
  }
  calendar_.Intervals(*resolved, day, out);
}

bool TradingHours::InsideInterval(const InstrumentSpec& spec, int64_t t) {
  std::vector<Interval> intervals;
  Intervals(spec, calendar_.TradingDayOf(t), intervals);
  for (const Interval& interval : intervals) {
    if (interval.first <= t && t < interval.second) return true;
  }
  return false;
}

int64_t TradingHours::NextSessionEvent(const InstrumentSpec& spec, int64_t t) {
  if (spec.expire_datetime != 0 && t >= spec.expire_datetime) return kNoEvent;
  int64_t day = calendar_.TradingDayOf(std::max(t, spec.list_datetime));
  std::vector<Interval> intervals;
  for (int searched = 0; searched < kSearchDays; ++searched) {
    Intervals(spec, day, intervals);
    for (const Interval& interval : intervals) {
      if (interval.first > t) return interval.first;
      if (interval.second > t) return interval.second;
    }
    day = calendar_.Next(day);
  }
  return kNoEvent;
}

}  // namespace corvlib::sim
