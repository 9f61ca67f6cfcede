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

std::string TradingDayText(int64_t t) {
  return std::to_string(civil::YmdOfDays(civil::DayOf(NextSettlementAfter(t - 1))));
}

}  // namespace corvlib::exchange
