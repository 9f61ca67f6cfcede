#pragma once

// Where K-line bars start and end. Periods up to a day are cut at multiples
// of the period in China time; whole days (and multiples) by trading day.

#include <cstdint>

#include "trading_calendar.h"

namespace corvlib::sim {

// Throws corvlib::Error unless 1 s <= duration <= 1 day in whole seconds, or
// a whole number of days.
void CheckBarDuration(int64_t duration_ns);

class BarPeriods {
 public:
  explicit BarPeriods(const TradingCalendar& calendar) : calendar_(calendar) {}

  // Start of the bar holding t.
  int64_t BarStart(int64_t t, int64_t duration_ns) const;
  // End of the bar holding t: the start of the next one.
  int64_t NextBarBoundary(int64_t t, int64_t duration_ns) const;

 private:
  const TradingCalendar& calendar_;
};

}  // namespace corvlib::sim
