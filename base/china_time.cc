/*
 * Turns int64 nanosecond instants into civil date and clock fields, or fixed-width texts, at a
 * given UTC offset. Each entry point first splits the instant into a floor second and a
 * non-negative nanosecond remainder. It then shifts that second by the offset and floors it into a
 * day number and a second of the day, which CivilFromDays and WriteTwoDigits turn into fields or
 * digits. No state is kept between calls.
 */
#include "base/china_time.h"

namespace china_time {
namespace {

// Whole second and nanoseconds 0..999999999 of an instant, without overflow
// at either end of int64.
void SplitSecond(int64_t epoch_ns, int64_t& second, int64_t& nanos) {
  // Division truncates towards zero, so a negative instant needs the correction below: -1 ns gives
  // second 0 and nanos -1, which become second -1 and nanos 999999999.
  second = epoch_ns / kNanosPerSecond;
  nanos = epoch_ns % kNanosPerSecond;
  if (nanos < 0) {
    nanos += kNanosPerSecond;
    --second;
  }
}

struct DayAndClock {
  int64_t days = 0;           // since 1970-01-01
  int64_t second_of_day = 0;  // 0..86399
};

DayAndClock LocalDay(int64_t epoch_second, int64_t offset_seconds) {
  const int64_t local = epoch_second + offset_seconds;
  DayAndClock out;
  // FloorDiv keeps a local second before 1970 on the earlier day: local -1 gives days -1 and
  // second_of_day 86399.
  out.days = FloorDiv(local, kSecondsPerDay);
  out.second_of_day = local - out.days * kSecondsPerDay;
  return out;
}

// "YYYY-MM-DD"; returns the end.
char* WriteDateText(char* out, const CivilDate& date) {
  // The year is written as two digit pairs, e.g. 2024 as "20" then "24".
  out = WriteTwoDigits(out, date.year / 100 % 100);
  out = WriteTwoDigits(out, date.year % 100);
  *out++ = '-';
  out = WriteTwoDigits(out, date.month);
  *out++ = '-';
  return WriteTwoDigits(out, date.day);
}

}  // namespace

CivilTime CivilTimeOf(int64_t epoch_ns, int64_t offset_seconds) {
  int64_t second = 0;
  CivilTime out;
  SplitSecond(epoch_ns, second, out.nanos);
  const DayAndClock local = LocalDay(second, offset_seconds);
  out.date = CivilFromDays(local.days);
  out.hour = static_cast<int>(local.second_of_day / 3600);
  out.minute = static_cast<int>(local.second_of_day / 60 % 60);
  out.second = static_cast<int>(local.second_of_day % 60);
  return out;
}

char* WriteSecondText(char* out, int64_t epoch_second, char between, int64_t offset_seconds) {
  const DayAndClock local = LocalDay(epoch_second, offset_seconds);
  out = WriteDateText(out, CivilFromDays(local.days));
  *out++ = between;
  out = WriteTwoDigits(out, local.second_of_day / 3600);
  *out++ = ':';
  out = WriteTwoDigits(out, local.second_of_day / 60 % 60);
  *out++ = ':';
  return WriteTwoDigits(out, local.second_of_day % 60);
}

std::string DateTimeText(int64_t epoch_ns, int64_t offset_seconds) {
  int64_t second = 0, nanos = 0;
  SplitSecond(epoch_ns, second, nanos);
  // 19 characters of date and clock, the '.', then 9 nanosecond digits make 29.
  char text[29];  // the nine digits of the nanoseconds, of which six are kept
  char* end = WriteSecondText(text, second, ' ', offset_seconds);
  *end++ = '.';
  WriteNanoDigits(end, nanos);
  // Keeping 26 characters drops the last three nanosecond digits; since nanos is never negative,
  // this truncates to the microsecond at or before the instant.
  return std::string(text, 26);
}

std::string DateText(int64_t epoch_ns, int64_t offset_seconds) {
  int64_t second = 0, nanos = 0;
  SplitSecond(epoch_ns, second, nanos);
  // Exactly "YYYY-MM-DD"; the string is built with that length, so no terminator is written.
  char text[10];
  WriteDateText(text, CivilFromDays(LocalDay(second, offset_seconds).days));
  return std::string(text, sizeof text);
}

}  // namespace china_time
