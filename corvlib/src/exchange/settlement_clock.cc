/*
 * Finds settlement instants, a fixed second of day on business days, by stepping whole days
 * through the civil calendar.
 */
#include "exchange/settlement_clock.h"

namespace corvlib::exchange {

namespace {

int64_t SettlementOf(int64_t day) { return civil::InstantOf(day, kSettlementSecondsOfDay); }

}  // namespace

int64_t LastSettlementAtOrBefore(int64_t t) {
  int64_t day = civil::DayOf(t);
  if (SettlementOf(day) > t) --day;
  while (!civil::IsBusinessDay(day)) --day;
  return SettlementOf(day);
}

int64_t NextSettlementAfter(int64_t t) {
  int64_t day = civil::DayOf(t);
  if (SettlementOf(day) <= t) ++day;
  while (!civil::IsBusinessDay(day)) ++day;
  return SettlementOf(day);
}

bool IsSettlementTime(int64_t t) { return SettlementOf(civil::DayOf(t)) == t; }

int32_t TradingDayOf(int64_t t) {
  // Subtracting 1 lets a settlement instant belong to the day it closes; any later instant counts
  // towards the next business day.
  return static_cast<int32_t>(civil::YmdOfDays(civil::DayOf(NextSettlementAfter(t - 1))));
}

std::string TradingDayText(int64_t t) { return std::to_string(TradingDayOf(t)); }

}  // namespace corvlib::exchange
