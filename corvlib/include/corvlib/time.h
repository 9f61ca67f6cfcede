#pragma once

// Clock and calendar functions of the trading library. Instants are int64
// nanoseconds since 1970-01-01 UTC. Civil conversions use a fixed UTC offset
// given in hours (8 for China), never the machine's time zone. The calendar
// and the texts themselves are the program's one calendar, base/china_time.h.

#include <cstdint>
#include <string>

#include "base/china_time.h"

namespace corvlib {

inline constexpr int64_t kNanosPerSecond = china_time::kNanosPerSecond;
inline constexpr int64_t kNanosPerMinute = 60 * kNanosPerSecond;
inline constexpr int64_t kNanosPerHour = 60 * kNanosPerMinute;
inline constexpr int64_t kNanosPerDay = 24 * kNanosPerHour;
// Offset of China time (UTC+8), the time of every exchange in the catalogue.
inline constexpr int kChinaOffsetHours = static_cast<int>(china_time::kOffsetSeconds / 3600);

// Division rounding towards negative infinity (instants before 1970 too).
using china_time::FloorDiv;

// Broken-down civil time, in the field order and conventions of struct tm.
struct LocalDateTime {
  int32_t year = 70;  // years since 1900
  int32_t month = 0;  // 0 = January
  int32_t day = 1;    // 1..31
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int64_t nanoseconds = 0;  // within the second
};

// Current time; after MockDateTime(ns) it returns ns for the rest of the
// process (the clock stands still), until ClearMockDateTime().
int64_t NowAsEpochNano();

// The system clock, whatever a mock says: for a clock that must not stand
// still because someone else mocked it.
int64_t RealNowAsEpochNano();

// Fixes the clock at ns (process-wide). Returns the mock's number, which
// ClearMockDateTime(number) takes to end this mock and no later one.
uint64_t MockDateTime(int64_t ns);

// Lets the clock run again; tests use it to keep a mock from leaking.
void ClearMockDateTime();

// Lets the clock run again if the mock in force is still the one numbered
// `mock` (a later mock stays).
void ClearMockDateTime(uint64_t mock);

// Whether MockDateTime is in force.
bool IsDateTimeMocked();

// Civil time at UTC+offset_hours.
LocalDateTime EpochNanoToLocalDateTime(int64_t ns, int offset_hours);

// Inverse of EpochNanoToLocalDateTime; fields out of range are normalised
// (month 12 is January of the next year, day 0 the last day of the month before).
int64_t LocalDateTimeToEpochNano(const LocalDateTime& local, int offset_hours);

// Reads a civil time at UTC+offset_hours. With a null format the text is
// "YYYY/MM/DD" or "YYYY-MM-DD", optionally followed by " HH:MM[:SS[.fraction]]"
// (or "T" instead of the blank), or "YYYYMMDD". A format takes the conversions
// %Y %m %d %H %M %S (%S also takes a fraction) and %%; other characters must
// match. Throws corvlib::Error for text that does not fit or a date that does
// not exist.
int64_t StringToEpochNano(const std::string& text, const char* format, int offset_hours);

// "YYYY-MM-DD HH:MM:SS.ffffff" at UTC+offset_hours (microseconds, truncated).
std::string EpochNanoToString(int64_t ns, int offset_hours = kChinaOffsetHours);

// Calendar dates as yyyymmdd integers, used for trading days.
namespace civil {

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t DaysFromCivil(int year, int month, int day);
// The date of a day number: year, month 1..12, day.
void CivilFromDays(int64_t days, int& year, int& month, int& day);
// 0 = Sunday .. 6 = Saturday.
int WeekdayOfDays(int64_t days);
// Monday to Friday; the simulated exchanges keep no holidays.
inline bool IsBusinessDay(int64_t days) {
  const int w = WeekdayOfDays(days);
  return w != 0 && w != 6;
}
int32_t YmdOfDays(int64_t days);  // 20220104
int64_t DaysOfYmd(int32_t ymd);
// Day number of the civil date of ns at UTC+offset_hours.
int64_t DayOf(int64_t ns, int offset_hours = kChinaOffsetHours);
// "15:00:00" -> seconds of the day; texts past 24 hours stay past a day.
int64_t SecondsOfClockText(const std::string& text);
// Instant of hh:mm:ss on a day number at UTC+offset_hours.
int64_t InstantOf(int64_t days, int64_t seconds_of_day, int offset_hours = kChinaOffsetHours);

}  // namespace civil
}  // namespace corvlib
