/*
 * Maps instants to trading days, numbered as calendar days. A day's span runs from the previous
 * trading day's end, 16 hours into that day, to the same hour of the day itself. With sessions,
 * only business days trade, and an instrument trades in its product's night periods on the evening
 * before plus its day periods. Without them, every calendar day trades through its whole span.
 */
#include "trading_calendar.h"

#include <algorithm>

#include "corvlib/time.h"

namespace corvlib::sim {
namespace {

constexpr int64_t kDayEndSeconds = 16 * 3600;

}  // namespace

int64_t TradingCalendar::TradingDayOf(int64_t t) const {
  int64_t day = civil::DayOf(t);
  // An instant at or after the day's end belongs to the next day. With sessions it then rolls
  // forward to a business day: a Friday at 17:00 goes to Saturday, then to the next business day.
  if (t >= civil::InstantOf(day, kDayEndSeconds)) ++day;
  if (sessions_) {
    while (!civil::IsBusinessDay(day)) ++day;
  }
  return day;
}

int64_t TradingCalendar::Previous(int64_t day) const {
  --day;
  if (sessions_) {
    while (!civil::IsBusinessDay(day)) --day;
  }
  return day;
}

int64_t TradingCalendar::Next(int64_t day) const {
  ++day;
  if (sessions_) {
    while (!civil::IsBusinessDay(day)) ++day;
  }
  return day;
}

int64_t TradingCalendar::SpanStart(int64_t day) const {
  // The span starts at the previous trading day's end, so it takes in any non-business days
  // between: Monday's span starts at Friday's end.
  return civil::InstantOf(Previous(day), kDayEndSeconds);
}

int64_t TradingCalendar::SpanEnd(int64_t day) const {
  return civil::InstantOf(day, kDayEndSeconds);
}

void TradingCalendar::Intervals(const InstrumentSpec& spec, int64_t day,
                                std::vector<Interval>& out) const {
  out.clear();
  const int64_t lo = spec.list_datetime;
  const int64_t hi = spec.expire_datetime == 0 ? kNoEnd : spec.expire_datetime;
  // Every period is clipped to listing and expiry (0 meaning none), and a period with nothing left
  // is dropped.
  auto add = [&](int64_t start, int64_t end) {
    start = std::max(start, lo);
    end = std::min(end, hi);
    if (start < end) out.emplace_back(start, end);
  };
  if (!sessions_) {
    add(SpanStart(day), SpanEnd(day));
    return;
  }
  const PeriodSeconds& periods = SecondsOf(*spec.product);
  // The night periods run on the evening of the previous trading day, so Monday's run on Friday
  // evening.
  const int64_t evening = Previous(day);
  for (const Interval& p : periods.night) {
    add(civil::InstantOf(evening, p.first), civil::InstantOf(evening, p.second));
  }
  for (const Interval& p : periods.day)
    add(civil::InstantOf(day, p.first), civil::InstantOf(day, p.second));
}

const TradingCalendar::PeriodSeconds& TradingCalendar::SecondsOf(const ProductSpec& product) const {
  auto it = seconds_.find(&product);
  // Clock texts are parsed once per product and kept by its address.
  if (it != seconds_.end()) return it->second;
  PeriodSeconds s;
  for (const auto& p : product.night_periods)
    s.night.emplace_back(civil::SecondsOfClockText(p[0]), civil::SecondsOfClockText(p[1]));
  for (const auto& p : product.day_periods)
    s.day.emplace_back(civil::SecondsOfClockText(p[0]), civil::SecondsOfClockText(p[1]));
  return seconds_.emplace(&product, std::move(s)).first->second;
}

int64_t TradingCalendar::Ordinal(int64_t day) const {
  // Numbers weekdays consecutively, skipping weekends only.
  if (!sessions_) return day;
  // Business days since Monday 1970-01-05 (day 4).
  const int64_t since = day - 4;
  const int64_t weeks = FloorDiv(since, 7);
  // Day 9, a Saturday, gives since 5, weeks 0 and ordinal 5. Day 11, the Monday after, gives since
  // 7, weeks 1 and ordinal 5 as well, so weekend days share the next Monday's ordinal.
  return weeks * 5 + std::min<int64_t>(since - weeks * 7, 5);
}

int64_t TradingCalendar::DayOfOrdinal(int64_t ordinal) const {
  if (!sessions_) return ordinal;
  // Inverse for weekdays: ordinal 5 gives weeks 1 and day 4 + 7 + 0 = 11.
  const int64_t weeks = FloorDiv(ordinal, 5);
  return 4 + weeks * 7 + (ordinal - weeks * 5);
}

}  // namespace corvlib::sim
