#include "corvlib/backtest_service.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/china_time.h"
#include "catalogue/product_table.h"
#include "corvlib/error.h"
#include "corvlib/time.h"
#include "market/trading_calendar.h"

namespace corvlib::md {
namespace {

// The trading periods of the built-in products in seconds of their day,
// night ones (on the evening before the trading day) and day ones apart.
using Spans = std::vector<std::pair<int64_t, int64_t>>;
struct Periods {
  Spans night, day;
};

const std::vector<Periods>& AllPeriods() {
  static const std::vector<Periods> all = [] {
    const auto seconds = [](const TradingPeriods& periods) {
      Spans spans;
      for (const auto& period : periods) {
        spans.emplace_back(civil::SecondsOfClockText(period[0]),
                           civil::SecondsOfClockText(period[1]));
      }
      return spans;
    };
    std::set<std::pair<TradingPeriods, TradingPeriods>> seen;
    std::vector<Periods> out;
    for (const ProductSpec& product : BuiltInProducts()) {
      if (!seen.emplace(product.night_periods, product.day_periods).second) continue;
      out.push_back({seconds(product.night_periods), seconds(product.day_periods)});
    }
    return out;
  }();
  return all;
}

// The first and last days whose clock times in China time from 08:00 to
// 27:00 have instants: every session and settlement falls in between.
constexpr int64_t kFirstDay = INT64_MIN / kNanosPerDay, kLastDay = INT64_MAX / kNanosPerDay;

// Whether some product trades in [start, end): a window without such time
// would run without a step and report nothing.
bool HoldsTradingTime(const sim::TradingCalendar& calendar, int64_t start, int64_t end) {
  if (end <= start) return false;
  // The day before the first has no sessions it could reach.
  const int64_t first = std::max(start, civil::InstantOf(kFirstDay, 0));
  for (int64_t day = calendar.TradingDayOf(first);; day = calendar.Next(day)) {
    const int64_t evening = calendar.Previous(day);
    if (evening > kLastDay || (evening >= kFirstDay && calendar.SpanStart(day) >= end)) {
      return false;
    }
    for (const Periods& p : AllPeriods()) {
      for (const auto& [on, periods] : {std::pair{evening, &p.night}, std::pair{day, &p.day}}) {
        if (on < kFirstDay || on > kLastDay) continue;
        // A clock time past the last instant (2262-04-11 after 23:47 UTC) counts as that instant.
        const int64_t midnight = civil::InstantOf(on, 0);
        const auto at = [midnight](int64_t seconds) {
          int64_t t = 0;
          return __builtin_add_overflow(midnight, seconds * kNanosPerSecond, &t) ? INT64_MAX : t;
        };
        for (const auto& [open, close] : *periods) {
          if (at(open) < end && start < at(close)) return true;
        }
      }
    }
  }
}

// Whether t is a settlement instant (the end of a trading day).
bool IsSettlement(const sim::TradingCalendar& calendar, int64_t t) {
  if (t <= civil::InstantOf(kFirstDay, 0) || t > civil::InstantOf(kLastDay, 0)) return false;
  return calendar.SpanEnd(calendar.TradingDayOf(t - 1)) == t;
}

// "YYYY-MM-DD" of a day number.
std::string DayText(int64_t day) {
  return china_time::DateText(day * 86400 * kNanosPerSecond, /*offset_seconds=*/0);
}

// An instant as given: the clock time written, else its clock time in the
// machine's zone (which the module read the datetime in), with China time
// beside it when that is another.
std::string GivenInstantText(const WindowBound& bound) {
  const int64_t t = bound.instant;
  const std::string china = china_time::DateTimeText(t);
  std::string given = bound.written;
  if (given.empty()) {
    const std::time_t seconds = static_cast<std::time_t>(china_time::FloorDiv(t, kNanosPerSecond));
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return china;
    given = china_time::DateTimeText(t, local.tm_gmtoff);
  }
  return given == china ? china : given + " (本机时区, 即北京时间 " + china + ")";
}

}  // namespace

BackTestService::BackTestService(int64_t start, int64_t end)
    : start_dt(start),
      end_dt(end),
      last_([end] {
        const sim::TradingCalendar calendar(/*sessions=*/true);
        return IsSettlement(calendar, end) || end == INT64_MIN ? end : end - 1;
      }()),
      opening_(start),
      now_([start] {
        const sim::TradingCalendar calendar(/*sessions=*/true);
        return IsSettlement(calendar, start) || start == INT64_MIN ? start : start - 1;
      }()) {}

std::shared_ptr<BackTestService> BackTestService::Create(WindowBound start_bound,
                                                         WindowBound end_bound) {
  int64_t start = start_bound.instant, end = end_bound.instant;
  // A date means a whole trading day: a start date opens with the night
  // session of the business day before it, an end date closes after its day
  // session. A weekend date stands for the trading days next to it, so a
  // weekend alone holds no trading time and is refused.
  const sim::TradingCalendar calendar(/*sessions=*/true);
  // A refusal shows a bound as given, then the instant it stands for.
  std::string shown_start, shown_end;
  const std::optional<int64_t> start_day = start_bound.day;
  const std::optional<int64_t> end_day = end_bound.day;
  // A weekend date is no trading day: the text names the day it stands for.
  if (const auto day = start_day) {
    start = calendar.SpanStart(calendar.TradingDayOf(civil::InstantOf(*day, 0)));
    shown_start = DayText(*day) +
                  (civil::IsBusinessDay(*day) ? " (交易日, 始于 " : " (非交易日, 下一交易日始于 ") +
                  china_time::DateTimeText(start) + ")";
  } else {
    shown_start = GivenInstantText(start_bound);
  }
  if (const auto day = end_day) {
    end = calendar.SpanEnd(civil::IsBusinessDay(*day) ? *day : calendar.Previous(*day));
    shown_end = DayText(*day) +
                (civil::IsBusinessDay(*day) ? " (交易日, 止于 " : " (非交易日, 上一交易日止于 ") +
                china_time::DateTimeText(end) + ")";
  } else {
    shown_end = GivenInstantText(end_bound);
  }
  // Two dates swapped may meet at one instant (Monday's trading day opens
  // where Friday's ends): reversed all the same.
  if (end < start || (start_day && end_day && *end_day < *start_day)) {
    throw corvlib::Error("回测结束时间 " + shown_end + " 早于开始时间 " + shown_start +
                         " (北京时间)");
  }
  if (!HoldsTradingTime(calendar, start, end)) {
    throw corvlib::Error("回测时间 " + shown_start + " 至 " + shown_end +
                         " 内没有交易时段 (北京时间)");
  }
  return std::make_shared<BackTestService>(start, end);
}

void BackTestService::SetEventSource(EventSource source) {
  std::lock_guard lock(source_mutex_);
  next_event_ = std::move(source);
}

void BackTestService::SetTradingSource(TradingSource source) {
  std::lock_guard lock(source_mutex_);
  trading_ = std::move(source);
}

int64_t BackTestService::FirstMoveFrom(int64_t now) {
  const sim::TradingCalendar calendar(/*sessions=*/true);
  if (start_dt <= civil::InstantOf(kFirstDay, 0) || start_dt > civil::InstantOf(kLastDay, 0)) {
    return now;
  }
  const int64_t day = calendar.TradingDayOf(start_dt);
  if (day > kLastDay) return now;
  const int64_t settlement = calendar.SpanEnd(day);
  std::optional<bool> traded, trades;
  {
    std::lock_guard lock(source_mutex_);
    if (trading_) {
      traded = trading_(calendar.SpanStart(day), start_dt);
      trades = trading_(start_dt, settlement);
    }
  }
  // Nothing the script follows trades from the start to the settlement, where
  // the account's first day would begin with a day line of no trading: the
  // window opens at that settlement. Following nothing, every product counts.
  const bool quiet = trades ? traded.value_or(false) && !*trades
                            : !HoldsTradingTime(calendar, start_dt, settlement);
  if (!quiet || settlement > last_) return now;
  opening_.store(settlement, std::memory_order_release);
  return settlement;
}

bool BackTestService::TradesFrom(int64_t from) {
  std::optional<bool> trades;
  {
    std::lock_guard lock(source_mutex_);
    if (trading_) trades = trading_(from, end_dt);
  }
  if (trades) return *trades;
  return HoldsTradingTime(sim::TradingCalendar(/*sessions=*/true), from, end_dt);
}

void BackTestService::UpdateDateTime() {
  const int64_t now = GetCurrentDateTime();
  if (AtEnd()) return;
  const int64_t from = now < start_dt ? FirstMoveFrom(now) : now;
  int64_t next = INT64_MAX;  // no event
  {
    std::lock_guard lock(source_mutex_);
    if (next_event_) next = next_event_(from);
  }
  if (next > last_) {
    // No event before the end: the window ends where the clock stands (at
    // its start at the latest), and no instant after its last event, whose
    // quotes the script never got, is applied.
    now_.store(std::max(from, std::min(start_dt, last_)), std::memory_order_release);
    ended_.store(true, std::memory_order_release);
    return;
  }
  // Never backwards, never standing still.
  now_.store(std::max(next, from + 1), std::memory_order_release);
}

}  // namespace corvlib::md
