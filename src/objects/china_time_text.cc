/*
 * Formats an instant given in epoch nanoseconds as China-time text with microseconds, working out
 * the calendar with std::chrono rather than the machine's time zone.
 */
#include "objects/china_time_text.h"

#include <chrono>
#include <cstdio>

namespace lumora2 {

std::string ChinaDateTimeText(std::int64_t epoch_nano) {
  using namespace std::chrono;
  constexpr std::int64_t kNanoPerSecond = 1'000'000'000;
  constexpr std::int64_t kChinaOffset = 8 * 3600;
  std::int64_t whole = epoch_nano / kNanoPerSecond;
  std::int64_t nanos = epoch_nano % kNanoPerSecond;
  // C++ division truncates toward zero, so a negative remainder is moved into 0..999999999 by
  // borrowing one second. For example, -1 ns gives whole -1 and nanos 999999999, which prints as
  // 1970-01-01 07:59:59.999999.
  if (nanos < 0) {
    nanos += kNanoPerSecond;
    whole -= 1;
  }
  const sys_seconds local{seconds{whole + kChinaOffset}};
  const auto day = floor<days>(local);
  const year_month_day date{day};
  const hh_mm_ss clock{local - day};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%06d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(nanos / 1000));
  return text;
}

}  // namespace lumora2
