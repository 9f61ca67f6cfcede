/*
 * Turns a contract's delivery year and month into exchange dates and codes: the listing day, the
 * last trading day of futures, of futures options and of fund options, and the contract code.
 * Every date is a day number from civil::DaysFromCivil, found by stepping day by day with
 * civil::IsBusinessDay or civil::WeekdayOfDays.
 */
#include "contract_calendar.h"

#include <cstdio>

#include "corvlib/time.h"

namespace corvlib {
namespace {

int64_t FirstOfMonth(int year, int month) { return civil::DaysFromCivil(year, month, 1); }

// December rolls over into January of the next year, so counting back from the end of December
// starts on the right day.
int64_t FirstOfNextMonth(int year, int month) {
  return month == 12 ? FirstOfMonth(year + 1, 1) : FirstOfMonth(year, month + 1);
}

}  // namespace

int64_t NthBusinessDay(int year, int month, int n) {
  if (n > 0) {
    // Starting one day early lets the pre-increment test the 1st itself, so n = 1 returns the
    // first business day.
    int64_t day = FirstOfMonth(year, month) - 1;
    while (n > 0) {
      ++day;
      if (civil::IsBusinessDay(day)) --n;
    }
    return day;
  }
  // Counting back from the next month's first day: n = -1 stops on the last business day, -5 on
  // the fifth from the end; n = 0 skips the loop and returns the next month's first day.
  int64_t day = FirstOfNextMonth(year, month);
  while (n < 0) {
    --day;
    if (civil::IsBusinessDay(day)) ++n;
  }
  return day;
}

int64_t NthWeekday(int year, int month, int weekday, int n) {
  int64_t day = FirstOfMonth(year, month);
  while (civil::WeekdayOfDays(day) != weekday) ++day;
  // If the 1st is a Wednesday and weekday is 5 (Friday), the loop stops on the 3rd and n = 3 gives
  // the 17th.
  return day + 7 * (n - 1);
}

int64_t FuturesExpiryDay(const ProductSpec& product, int year, int month) {
  const std::string& ex = product.exchange_id;
  if (ex == "CFFEX") {
    // Stock index futures: third Friday; bond futures: second Friday.
    return NthWeekday(year, month, 5, product.product_id == "T" ? 2 : 3);
  }
  if (ex == "DCE" || ex == "CZCE") return NthBusinessDay(year, month, 10);
  // SHFE and INE: the 15th, or the next business day.
  int64_t day = civil::DaysFromCivil(year, month, 15);
  while (!civil::IsBusinessDay(day)) ++day;
  return day;
}

int64_t FuturesOptionExpiryDay(int year, int month) {
  // Fifth business day from the end of the month before delivery.
  return month == 1 ? NthBusinessDay(year - 1, 12, -5) : NthBusinessDay(year, month - 1, -5);
}

int64_t FundOptionExpiryDay(int year, int month) { return NthWeekday(year, month, 3, 4); }

// A contract of May 2022 starts trading on 2021-05-01.
int64_t ListingDay(int year, int month) { return FirstOfMonth(year - 1, month); }

std::string ContractCode(const ProductSpec& product, int year, int month) {
  char buf[32];
  if (product.exchange_id == "CZCE") {
    // CZCE keeps one year digit and others two: sugar of January 2022 becomes "SR201", copper
    // "cu2201".
    std::snprintf(buf, sizeof buf, "%s%d%02d", product.product_id.c_str(), year % 10, month);
  } else {
    std::snprintf(buf, sizeof buf, "%s%02d%02d", product.product_id.c_str(), year % 100, month);
  }
  return buf;
}

}  // namespace corvlib
