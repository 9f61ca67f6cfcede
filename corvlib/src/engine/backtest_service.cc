#include "corvlib/backtest_service.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>

#include "base/china_time.h"
#include "corvlib/error.h"
#include "corvlib/time.h"
#include "market/trading_calendar.h"

namespace corvlib::md {
namespace {

// A date reaches the library as local midnight of the machine's time zone
// (the module converts it with mktime): the day number of that date, or
// nothing for any other instant.
std::optional<int64_t> LocalMidnightDate(int64_t t) {
  if (t % kNanosPerSecond != 0) return std::nullopt;
  const std::time_t seconds = static_cast<std::time_t>(t / kNanosPerSecond);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  if (local.tm_hour != 0 || local.tm_min != 0 || local.tm_sec != 0) return std::nullopt;
  return civil::DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// "YYYY-MM-DD" of a day number.
std::string DayText(int64_t day) {
  return china_time::DateText(day * 86400 * kNanosPerSecond, /*offset_seconds=*/0);
}

}  // namespace

BackTestService::BackTestService(int64_t start, int64_t end)
    : start_dt(start), end_dt(end), now_(start) {}

std::shared_ptr<BackTestService> BackTestService::Create(int64_t start, int64_t end) {
  // A date means a whole trading day: a start date opens with the night
  // session of the business day before it, an end date closes after its day
  // session. A weekend date stands for the trading days next to it, so a
  // weekend alone is an empty window.
  const sim::TradingCalendar calendar(/*sessions=*/true);
  // A refusal shows a date as given, then the instant it stands for.
  std::string shown_start, shown_end;
  if (const auto day = LocalMidnightDate(start)) {
    start = calendar.SpanStart(calendar.TradingDayOf(civil::InstantOf(*day, 0)));
    shown_start = DayText(*day) + " (交易日, 始于 " + china_time::DateTimeText(start) + ")";
  } else {
    shown_start = china_time::DateTimeText(start);
  }
  if (const auto day = LocalMidnightDate(end)) {
    end = calendar.SpanEnd(civil::IsBusinessDay(*day) ? *day : calendar.Previous(*day));
    shown_end = DayText(*day) + " (交易日, 止于 " + china_time::DateTimeText(end) + ")";
  } else {
    shown_end = china_time::DateTimeText(end);
  }
  if (end < start) {
    throw corvlib::Error("回测结束时间 " + shown_end + " 早于开始时间 " + shown_start +
                         " (北京时间)");
  }
  return std::make_shared<BackTestService>(start, end);
}

void BackTestService::SetEventSource(EventSource source) {
  std::lock_guard lock(source_mutex_);
  next_event_ = std::move(source);
}

void BackTestService::UpdateDateTime() {
  const int64_t now = GetCurrentDateTime();
  if (now >= end_dt) return;
  int64_t next = end_dt;
  {
    std::lock_guard lock(source_mutex_);
    if (next_event_) next = next_event_(now);
  }
  // Never backwards, never standing still, never past the end.
  next = std::clamp<int64_t>(next, now + 1, end_dt);
  now_.store(next, std::memory_order_release);
}

}  // namespace corvlib::md
