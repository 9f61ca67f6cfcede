#include "exchange/settlement_clock.h"

#include <cstdio>

namespace corvlib::exchange {

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// 0 Sunday .. 6 Saturday; day 0 (1970-01-01) was a Thursday.
int Weekday(int64_t day) { return static_cast<int>(((day + 4) % 7 + 7) % 7); }
bool IsBusinessDay(int64_t day) { return Weekday(day) != 0 && Weekday(day) != 6; }

int64_t SettlementOf(int64_t day) { return day * kNanosPerDay + kSettlementTimeOfDay - kChinaOffset; }

}  // namespace

int64_t LastSettlementAtOrBefore(int64_t t) {
  int64_t day = FloorDiv(t + kChinaOffset, kNanosPerDay);
  if (SettlementOf(day) > t) --day;
  while (!IsBusinessDay(day)) --day;
  return SettlementOf(day);
}

int64_t NextSettlementAfter(int64_t t) {
  int64_t day = FloorDiv(t + kChinaOffset, kNanosPerDay);
  if (SettlementOf(day) <= t) ++day;
  while (!IsBusinessDay(day)) ++day;
  return SettlementOf(day);
}

std::string TradingDayText(int64_t t) {
  int64_t day = FloorDiv(NextSettlementAfter(t - 1) + kChinaOffset, kNanosPerDay);
  // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
  int64_t z = day + 719468;
  int64_t era = FloorDiv(z, 146097);
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", static_cast<int>(y), static_cast<int>(m),
                static_cast<int>(d));
  return buf;
}

}  // namespace corvlib::exchange
