#pragma once

// The program's one civil calendar and its texts. Instants are int64
// nanoseconds since 1970-01-01 UTC; dates are proleptic Gregorian; civil time
// is China time (UTC+8) by arithmetic, never the machine's time zone. The
// trading library's calendar (corvlib/time.h), the data objects' texts and the
// logger's time field all come from here.

#include <cstdint>
#include <cstring>
#include <string>

namespace china_time {

inline constexpr int64_t kNanosPerSecond = 1'000'000'000;
inline constexpr int64_t kSecondsPerDay = 86'400;
// China time is UTC+8 all year (no daylight saving).
inline constexpr int64_t kOffsetSeconds = 8 * 3600;

// Division rounding towards negative infinity (instants before 1970 too).
constexpr int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

struct CivilDate {
  int64_t year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
};

// Days since 1970-01-01 of a date (month 1..12). Howard Hinnant's algorithm
// (public domain): eras of 146097 days, years counted from March.
constexpr int64_t DaysFromCivil(int64_t year, int month, int day) {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = FloorDiv(y, 400);
  const int64_t year_of_era = y - era * 400;
  const int64_t month_index = (month + 9) % 12;  // 0 = March
  const int64_t day_of_year = (153 * month_index + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The date of a day number (days since 1970-01-01).
constexpr CivilDate CivilFromDays(int64_t days) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
  CivilDate date;
  date.day = static_cast<int>(day_of_year - (153 * month_index + 2) / 5 + 1);
  date.month = static_cast<int>(month_index < 10 ? month_index + 3 : month_index - 9);
  date.year = year_of_era + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

// Broken-down civil time of an instant.
struct CivilTime {
  CivilDate date;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int64_t nanos = 0;  // within the second, 0..999999999 (before 1970 too)
};

// Civil time of epoch_ns at UTC+offset_seconds (China time by default).
CivilTime CivilTimeOf(int64_t epoch_ns, int64_t offset_seconds = kOffsetSeconds);

// "YYYY-MM-DD hh:mm:ss.uuuuuu" at UTC+offset_seconds (China time by default).
// Microseconds are truncated towards the earlier instant, so instants before
// 1970 keep a field in 0..999999.
std::string DateTimeText(int64_t epoch_ns, int64_t offset_seconds = kOffsetSeconds);

// "YYYY-MM-DD" at UTC+offset_seconds (China time by default).
std::string DateText(int64_t epoch_ns, int64_t offset_seconds = kOffsetSeconds);

// The pieces the texts are made of, for writers that keep their own buffer
// (the logger's time field). Neither allocates.

// Writes the 19 characters "YYYY-MM-DD<between>hh:mm:ss" of a whole second
// since 1970 at UTC+offset_seconds; returns the end. Years 0..9999 (every
// int64 nanosecond instant).
char* WriteSecondText(char* out, int64_t epoch_second, char between,
                      int64_t offset_seconds = kOffsetSeconds);

namespace detail {
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
inline constexpr DigitPairs kDigitPairs;
}  // namespace detail

// Writes value 0..99 as two digits; returns the end.
inline char* WriteTwoDigits(char* out, int64_t value) {
  std::memcpy(out, detail::kDigitPairs.text + 2 * value, 2);
  return out + 2;
}

// Writes the 9 digits of nanos 0..999999999 (its first 6 are the
// microseconds); returns the end.
inline char* WriteNanoDigits(char* out, int64_t nanos) {
  out[0] = static_cast<char>('0' + nanos / 100'000'000);
  nanos %= 100'000'000;
  WriteTwoDigits(out + 1, nanos / 1'000'000);
  WriteTwoDigits(out + 3, nanos / 10'000 % 100);
  WriteTwoDigits(out + 5, nanos / 100 % 100);
  WriteTwoDigits(out + 7, nanos % 100);
  return out + 9;
}

}  // namespace china_time
