/*
 * Provides the process clock, which may be pinned to a mocked instant, and conversions between
 * epoch nanoseconds, civil day numbers, clock texts and local date-time records at a given hour
 * offset. Parsing reads either a fixed default layout or a small printf-like format into fields,
 * checks them against the calendar, then builds the instant. Each mock gets a number so that its
 * owner can clear only its own mock.
 */
#include "corvlib/time.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "corvlib/error.h"

namespace corvlib {
namespace {

// Read from any thread (the web server asks for the time too). The mock's
// number is 0 when the clock runs; a mock and its number change together.
std::mutex g_mock_mutex;
// MockDateTime stores the instant before it releases g_mocked, so a reader that sees the flag set
// also sees the time.
std::atomic<int64_t> g_mocked_now{0};
std::atomic<bool> g_mocked{false};
// Both change only under the mutex; g_mocks_made counts up, so every mock gets a new number that
// is never 0.
uint64_t g_mock_number = 0;
uint64_t g_mocks_made = 0;

}  // namespace

int64_t NowAsEpochNano() {
  // The acquire pairs with the release in MockDateTime, so the mocked instant read here is the one
  // stored with the flag.
  if (g_mocked.load(std::memory_order_acquire)) return g_mocked_now.load();
  return RealNowAsEpochNano();
}

int64_t RealNowAsEpochNano() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

uint64_t MockDateTime(int64_t ns) {
  std::lock_guard<std::mutex> guard(g_mock_mutex);
  g_mocked_now.store(ns);
  g_mocked.store(true, std::memory_order_release);
  g_mock_number = ++g_mocks_made;
  return g_mock_number;
}

void ClearMockDateTime() {
  std::lock_guard<std::mutex> guard(g_mock_mutex);
  // Clears whatever mock is set, whatever its number.
  g_mocked.store(false, std::memory_order_release);
  g_mock_number = 0;
}

void ClearMockDateTime(uint64_t mock) {
  std::lock_guard<std::mutex> guard(g_mock_mutex);
  // Zero or a number overtaken by a later mock does nothing, so a stale owner cannot end a newer
  // mock.
  if (mock == 0 || mock != g_mock_number) return;
  g_mocked.store(false, std::memory_order_release);
  g_mock_number = 0;
}

bool IsDateTimeMocked() { return g_mocked.load(std::memory_order_acquire); }

namespace civil {

int64_t DaysFromCivil(int year, int month, int day) {
  return china_time::DaysFromCivil(year, month, day);
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  const china_time::CivilDate date = china_time::CivilFromDays(days);
  year = static_cast<int>(date.year);
  month = date.month;
  day = date.day;
}

int WeekdayOfDays(int64_t days) {  // 1970-01-01 was a Thursday
  // % gives negative results before the epoch, so 7 is added back to keep 0..6 with 0 as Sunday:
  // day -1 gives (3) % 7 = 3, a Wednesday.
  int64_t r = (days + 4) % 7;
  return static_cast<int>(r < 0 ? r + 7 : r);
}

int32_t YmdOfDays(int64_t days) {
  int y, m, d;
  CivilFromDays(days, y, m, d);
  return y * 10000 + m * 100 + d;
}

// ymd / 10000 is the year, ymd / 100 % 100 the month and ymd % 100 the day.
int64_t DaysOfYmd(int32_t ymd) { return DaysFromCivil(ymd / 10000, ymd / 100 % 100, ymd % 100); }

int64_t SecondsOfClockText(const std::string& text) {
  int h = 0, m = 0, sec = 0;
  // Fields the text lacks stay 0, so "21:00" gives 75600 seconds; nothing is checked.
  std::sscanf(text.c_str(), "%d:%d:%d", &h, &m, &sec);
  return h * 3600LL + m * 60LL + sec;
}

int64_t DayOf(int64_t ns, int offset_hours) {
  // FloorDiv rounds down for instants before the epoch too, so an instant just before local
  // midnight belongs to the day before.
  return FloorDiv(ns + offset_hours * kNanosPerHour, kNanosPerDay);
}

int64_t InstantOf(int64_t days, int64_t seconds_of_day, int offset_hours) {
  return days * kNanosPerDay + seconds_of_day * kNanosPerSecond - offset_hours * kNanosPerHour;
}

}  // namespace civil

LocalDateTime EpochNanoToLocalDateTime(int64_t ns, int offset_hours) {
  const china_time::CivilTime t = china_time::CivilTimeOf(ns, offset_hours * 3600LL);
  LocalDateTime out;
  // LocalDateTime counts years from 1900 and months from 0, as struct tm does.
  out.year = static_cast<int32_t>(t.date.year - 1900);
  out.month = t.date.month - 1;
  out.day = t.date.day;
  out.hour = t.hour;
  out.minute = t.minute;
  out.second = t.second;
  out.nanoseconds = t.nanos;
  return out;
}

int64_t LocalDateTimeToEpochNano(const LocalDateTime& local, int offset_hours) {
  // Normalise the month first so that DaysFromCivil sees 1..12; days beyond the
  // month simply add on.
  int64_t month0 = local.month;
  // A 0-based month of 12 gives FloorDiv 1: one year on, month 0; a month of -1 gives one year
  // back, month 11.
  int64_t year = 1900 + local.year + FloorDiv(month0, 12);
  month0 -= FloorDiv(month0, 12) * 12;
  const int64_t days =
      civil::DaysFromCivil(static_cast<int>(year), static_cast<int>(month0 + 1), 1) + local.day - 1;
  const int64_t seconds = local.hour * 3600LL + local.minute * 60LL + local.second;
  return days * kNanosPerDay + seconds * kNanosPerSecond + local.nanoseconds -
         offset_hours * kNanosPerHour;
}

namespace {

class TextReader {
 public:
  explicit TextReader(const std::string& text) : text_(text) {}
  bool AtEnd() const { return pos_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  bool Take(char c) {
    if (Peek() != c) return false;
    ++pos_;
    return true;
  }
  // Exactly `min`..`max` digits.
  bool Number(size_t min, size_t max, int64_t& out) {
    size_t n = 0;
    out = 0;
    // Reading stops at max digits, so "202401" read with min and max 4 gives 2024 and leaves "01"
    // for the next field.
    while (n < max && !AtEnd() && Peek() >= '0' && Peek() <= '9') {
      out = out * 10 + (text_[pos_++] - '0');
      ++n;
    }
    // Fewer than min digits fails, though the position has already moved past the digits read.
    return n >= min;
  }
  // ".123456789" -> nanoseconds (digits past the ninth are dropped).
  void Fraction(int64_t& nanos) {
    nanos = 0;
    if (!Take('.')) return;
    int64_t scale = 100'000'000;
    while (!AtEnd() && Peek() >= '0' && Peek() <= '9') {
      // ".5" gives 500000000; after nine digits scale reaches 0, so later digits are consumed but
      // add nothing.
      nanos += (text_[pos_++] - '0') * scale;
      scale /= 10;
    }
  }

 private:
  const std::string& text_;
  size_t pos_ = 0;
};

struct Fields {
  int64_t year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0, nanos = 0;
};

bool ReadDefault(TextReader& in, Fields& f) {
  if (!in.Number(4, 4, f.year)) return false;
  // With separators month and day take one or two digits; without them both take exactly two, as
  // in YYYYMMDD.
  if (in.Take('/') || in.Take('-')) {
    if (!in.Number(1, 2, f.month)) return false;
    if (!in.Take('/') && !in.Take('-')) return false;
    if (!in.Number(1, 2, f.day)) return false;
  } else {
    if (!in.Number(2, 2, f.month) || !in.Number(2, 2, f.day)) return false;
  }
  // A date alone leaves the time at midnight.
  if (in.AtEnd()) return true;
  if (!in.Take(' ') && !in.Take('T')) return false;
  if (!in.Number(1, 2, f.hour) || !in.Take(':') || !in.Number(2, 2, f.minute)) return false;
  if (in.Take(':')) {
    if (!in.Number(2, 2, f.second)) return false;
    // A fraction is read only after seconds; minutes alone take none.
    in.Fraction(f.nanos);
  }
  return in.AtEnd();
}

bool ReadFormatted(TextReader& in, const char* format, Fields& f) {
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      if (!in.Take(*p)) return false;
      continue;
    }
    ++p;
    bool ok = true;
    switch (*p) {
      case 'Y':
        ok = in.Number(4, 4, f.year);
        break;
      case 'm':
        ok = in.Number(1, 2, f.month);
        break;
      case 'd':
        ok = in.Number(1, 2, f.day);
        break;
      case 'H':
        ok = in.Number(1, 2, f.hour);
        break;
      case 'M':
        ok = in.Number(1, 2, f.minute);
        break;
      case 'S':
        ok = in.Number(1, 2, f.second);
        in.Fraction(f.nanos);
        break;
      case '%':
        ok = in.Take('%');
        break;
      default:
        // An unknown directive throws instead of returning false, which tells a bad format apart
        // from bad text.
        throw corvlib::Error(std::string("unsupported time format: ") + format);
    }
    if (!ok) return false;
  }
  return in.AtEnd();
}

bool Valid(const Fields& f) {
  // Number reads no sign, so hour, minute and second need only upper bounds; a second of 60 is let
  // through.
  if (f.month < 1 || f.month > 12 || f.day < 1 || f.hour > 23 || f.minute > 59 || f.second > 60)
    return false;
  const int64_t first =
      civil::DaysFromCivil(static_cast<int>(f.year), static_cast<int>(f.month), 1);
  const int64_t next = f.month == 12 ? civil::DaysFromCivil(static_cast<int>(f.year) + 1, 1, 1)
                                     : civil::DaysFromCivil(static_cast<int>(f.year),
                                                            static_cast<int>(f.month) + 1, 1);
  // The month's length is the gap between two day numbers, which also covers leap years.
  return f.day <= next - first;
}

}  // namespace

int64_t StringToEpochNano(const std::string& text, const char* format, int offset_hours) {
  TextReader in(text);
  Fields f;
  const bool read = format == nullptr ? ReadDefault(in, f) : ReadFormatted(in, format, f);
  if (!read || !Valid(f)) throw corvlib::Error("invalid date time text: \"" + text + "\"");
  const int64_t days = civil::DaysFromCivil(static_cast<int>(f.year), static_cast<int>(f.month),
                                            static_cast<int>(f.day));
  const int64_t seconds = f.hour * 3600 + f.minute * 60 + f.second;
  // Same arithmetic as LocalDateTimeToEpochNano, here on fields already checked.
  return days * kNanosPerDay + seconds * kNanosPerSecond + f.nanos - offset_hours * kNanosPerHour;
}

std::string EpochNanoToString(int64_t ns, int offset_hours) {
  return china_time::DateTimeText(ns, offset_hours * 3600LL);
}

}  // namespace corvlib
