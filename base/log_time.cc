// Time text of the log records: China time (UTC+8) by calendar arithmetic,
// never the machine's time zone.

#include <cstring>
#include <limits>

#include "base/fieldlog.h"

namespace fieldlog {
namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kChinaOffsetSeconds = 8 * 3600;

struct TwoDigits {
  char pairs[200];
  constexpr TwoDigits() : pairs() {
    for (int i = 0; i < 100; ++i) {
      pairs[2 * i] = static_cast<char>('0' + i / 10);
      pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr TwoDigits kDigits;

char* PutTwo(char* out, int64_t value) {
  std::memcpy(out, kDigits.pairs + 2 * value, 2);
  return out + 2;
}

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Proleptic Gregorian date of a day number (days since 1970-01-01): eras of
// 146097 days, years counted from March.
void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day) {
  days += 719468;
  const int64_t era = FloorDiv(days, 146097);
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_index = (5 * day_of_year + 2) / 153;  // 0 = March
  day = day_of_year - (153 * month_index + 2) / 5 + 1;
  month = month_index < 10 ? month_index + 3 : month_index - 9;
  year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
}

// The opening quote and "YYYY-MM-DDTHH:MM:SS." of one second.
constexpr int kSecondPartLength = 21;

void WriteSecondPart(int64_t second, char* out) {
  const int64_t local = second + kChinaOffsetSeconds;
  const int64_t days = FloorDiv(local, 86400);
  const int64_t in_day = local - days * 86400;
  int64_t year = 0, month = 0, day = 0;
  CivilFromDays(days, year, month, day);
  *out++ = '"';
  // Years 0..9999 in four digits; the log never sees others.
  out = PutTwo(out, (year / 100) % 100);
  out = PutTwo(out, year % 100);
  *out++ = '-';
  out = PutTwo(out, month);
  *out++ = '-';
  out = PutTwo(out, day);
  *out++ = 'T';
  out = PutTwo(out, in_day / 3600);
  *out++ = ':';
  out = PutTwo(out, in_day / 60 % 60);
  *out++ = ':';
  out = PutTwo(out, in_day % 60);
  *out = '.';
}

struct SecondCache {
  int64_t start_ns = 1;  // empty: start after end
  int64_t end_ns = 0;
  char text[kSecondPartLength];
};

}  // namespace

void WriteTimeText(int64_t epoch_ns, char* out) {
  thread_local SecondCache cache;
  if (epoch_ns < cache.start_ns || epoch_ns >= cache.end_ns) {
    const int64_t second = FloorDiv(epoch_ns, kNsPerSecond);
    WriteSecondPart(second, cache.text);
    cache.start_ns = second * kNsPerSecond;
    // The last second of the range has no end that int64 can hold.
    const int64_t last_start = std::numeric_limits<int64_t>::max() - kNsPerSecond;
    cache.end_ns = cache.start_ns <= last_start ? cache.start_ns + kNsPerSecond
                                                : std::numeric_limits<int64_t>::max();
  }
  std::memcpy(out, cache.text, kSecondPartLength);
  char* p = out + kSecondPartLength;
  int64_t fraction = epoch_ns - cache.start_ns;
  // Nine digits: one single, then four pairs.
  p[0] = static_cast<char>('0' + fraction / 100'000'000);
  fraction %= 100'000'000;
  PutTwo(p + 1, fraction / 1'000'000);
  PutTwo(p + 3, fraction / 10'000 % 100);
  PutTwo(p + 5, fraction / 100 % 100);
  PutTwo(p + 7, fraction % 100);
  std::memcpy(p + 9, "+08:00\"", 7);
}

std::string TimeText(int64_t epoch_ns) {
  char text[37];
  WriteTimeText(epoch_ns, text);
  return std::string(text + 1, 35);
}

}  // namespace fieldlog
