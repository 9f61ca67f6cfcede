/*
 * Checks bar durations and maps a time to the start and end of its bar. Durations under a day are
 * floored on a grid shifted into China time. Longer bars group trading days by their calendar
 * ordinal into blocks of days_per_bar, from the first day's span start to the last day's span end.
 */
#include "bar_periods.h"

#include <string>

#include "corvlib/error.h"
#include "corvlib/time.h"
#include "time_grid.h"

namespace corvlib::sim {
namespace {

constexpr int64_t kChinaOffsetNanos = kChinaOffsetHours * kNanosPerHour;

}  // namespace

void CheckBarDuration(int64_t duration_ns) {
  // For example, 1.5 s fails and 2 days passes. 25 h fails, since it exceeds a day without being a
  // whole number of days.
  const bool whole_seconds = duration_ns >= kNanosPerSecond && duration_ns % kNanosPerSecond == 0;
  const bool fits = duration_ns <= kNanosPerDay || duration_ns % kNanosPerDay == 0;
  if (!whole_seconds || !fits) {
    throw corvlib::Error("K线周期必须是 1 秒到 1 天之间的整秒数或整天数, 当前为 " +
                         std::to_string(duration_ns) + " 纳秒");
  }
}

int64_t BarPeriods::BarStart(int64_t t, int64_t duration_ns) const {
  // Exactly one day takes the trading-day path below.
  if (duration_ns < kNanosPerDay) {
    return FloorToStep(t + kChinaOffsetNanos, duration_ns) - kChinaOffsetNanos;
  }
  const int64_t days_per_bar = duration_ns / kNanosPerDay;
  // FloorDiv keeps negative ordinals in the right block. With 2-day bars, ordinals 4 and 5 start
  // at 4, and −1 starts at −2.
  const int64_t ordinal = calendar_.Ordinal(calendar_.TradingDayOf(t));
  return calendar_.SpanStart(
      calendar_.DayOfOrdinal(FloorDiv(ordinal, days_per_bar) * days_per_bar));
}

int64_t BarPeriods::NextBarBoundary(int64_t t, int64_t duration_ns) const {
  if (duration_ns < kNanosPerDay) return BarStart(t, duration_ns) + duration_ns;
  const int64_t days_per_bar = duration_ns / kNanosPerDay;
  const int64_t ordinal = calendar_.Ordinal(calendar_.TradingDayOf(t));
  // The block's last day is its start plus days_per_bar − 1. Ordinal 5 with 2-day bars ends on day
  // 5.
  return calendar_.SpanEnd(
      calendar_.DayOfOrdinal(FloorDiv(ordinal, days_per_bar) * days_per_bar + days_per_bar - 1));
}

}  // namespace corvlib::sim
