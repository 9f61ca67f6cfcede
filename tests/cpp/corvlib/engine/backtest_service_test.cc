#include "corvlib/backtest_service.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "corvlib/error.h"
#include "support/china_time.h"
#include "support/scoped_time_zone.h"

namespace corvlib::md {
namespace {

using corvlib::testing::At;

constexpr int64_t kSecond = 1'000'000'000;

TEST(BackTestService, KeepsWindowAndStartsNotReadyAtStart) {
  const int64_t start = At("2021/03/01 09:00:10.5"), end = At("2021/03/01 09:00:20");
  auto service = BackTestService::Create(start, end);
  EXPECT_EQ(service->start_dt, start);
  EXPECT_EQ(service->end_dt, end);
  EXPECT_EQ(service->GetStatus(), BackTestService::kDataNotReady);
  // Just before the window until the first move.
  EXPECT_EQ(service->GetCurrentDateTime(), start - 1);
  // The window's instants are the first two 64-bit members.
  const auto* raw = reinterpret_cast<const int64_t*>(service.get());
  EXPECT_EQ(raw[0], start);
  EXPECT_EQ(raw[1], end);
}

using lumora2::testing::ScopedTimeZone;

// A clock time in the machine's time zone, as the module passes a datetime.
int64_t LocalTime(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&t)) * kSecond;
}

// Local midnight of a date in the machine's time zone.
int64_t LocalMidnight(int year, int month, int day) { return LocalTime(year, month, day, 0, 0); }

// A date bound as the module passes it: its day, beside the instant of its
// local midnight, which a date does not go by.
WindowBound Date(int year, int month, int day) {
  return {LocalMidnight(year, month, day), civil::DaysFromCivil(year, month, day)};
}
WindowBound Instant(int64_t t) { return {t, std::nullopt}; }

TEST(BackTestService, RefusesAnEndBeforeTheStartInChinaTime) {
  ScopedTimeZone zone("CST-8");
  try {
    BackTestService::Create(At("2021/03/05 09:00:00"), At("2021/03/01 09:00:00.5"));
    ADD_FAILURE() << "created";
  } catch (const corvlib::Error& e) {
    EXPECT_STREQ(e.what(),
                 "回测结束时间 2021-03-01 09:00:00.500000 早于开始时间 2021-03-05 09:00:00.000000 "
                 "(北京时间)");
  }
}

// A refused instant is shown as given, in the machine's zone; where that zone
// is not China time, with the instant in China time beside it.
TEST(BackTestService, RefusedInstantsAreShownAsGivenWithTheirChinaTime) {
  const std::string utc = " (本机时区, 即北京时间 ";
  const struct Case {
    const char* tz;
    int start[5], end[5];  // local clock times
    std::string text;
  } cases[] = {
      {"UTC0",
       {2021, 3, 5, 9, 0},
       {2021, 3, 1, 9, 30},
       "回测结束时间 2021-03-01 09:30:00.000000" + utc +
           "2021-03-01 17:30:00.000000) 早于开始时间 2021-03-05 09:00:00.000000" + utc +
           "2021-03-05 17:00:00.000000) (北京时间)"},
      {"EST5EDT,M3.2.0,M11.1.0",
       {2021, 3, 5, 9, 0},
       {2021, 3, 1, 9, 30},
       "回测结束时间 2021-03-01 09:30:00.000000" + utc +
           "2021-03-01 22:30:00.000000) 早于开始时间 2021-03-05 09:00:00.000000" + utc +
           "2021-03-05 22:00:00.000000) (北京时间)"},
      // Ten in the morning in UTC is the evening in China, when nothing trades.
      {"UTC0",
       {2021, 11, 8, 10, 0},
       {2021, 11, 8, 10, 5},
       "回测时间 2021-11-08 10:00:00.000000" + utc + "2021-11-08 18:00:00.000000) 至 2021-11-08 " +
           "10:05:00.000000" + utc + "2021-11-08 18:05:00.000000) 内没有交易时段 (北京时间)"},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.tz);
    SCOPED_TRACE(c.tz);
    const auto local = [](const int (&t)[5]) { return LocalTime(t[0], t[1], t[2], t[3], t[4]); };
    try {
      BackTestService::Create(local(c.start), local(c.end));
      ADD_FAILURE() << "created";
    } catch (const corvlib::Error& e) {
      EXPECT_EQ(e.what(), c.text);
    }
  }
}

TEST(BackTestService, DatesMeanWholeTradingDaysInEveryTimeZone) {
  struct Case {
    const char* name;
    WindowBound start, end;    // as given
    const char *first, *last;  // the window, China time
  };
  // Cairo skips the midnight of 2023-04-28: its date is a whole day all the same.
  for (const char* tz : {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0", "Africa/Cairo"}) {
    ScopedTimeZone zone(tz);
    const Case cases[] = {
        // Monday: the window opens on Friday evening, before its night session.
        {"one Monday", Date(2021, 3, 1), Date(2021, 3, 1), "2021/02/26 16:00:00",
         "2021/03/01 16:00:00"},
        {"Monday to Friday", Date(2021, 3, 1), Date(2021, 3, 5), "2021/02/26 16:00:00",
         "2021/03/05 16:00:00"},
        {"one Wednesday", Date(2021, 3, 3), Date(2021, 3, 3), "2021/03/02 16:00:00",
         "2021/03/03 16:00:00"},
        {"a Friday without a local midnight", Date(2023, 4, 28), Date(2023, 4, 28),
         "2023/04/27 16:00:00", "2023/04/28 16:00:00"},
        // Weekend dates stand for the trading days next to them.
        {"Saturday to Sunday after", Date(2021, 2, 27), Date(2021, 3, 7), "2021/02/26 16:00:00",
         "2021/03/05 16:00:00"},
        // Datetimes stay as given, at local midnight too.
        {"instants", Instant(LocalMidnight(2021, 3, 2)),
         Instant(LocalMidnight(2021, 3, 2) + 12 * 3600 * kSecond), nullptr, nullptr},
        {"date to instant", Date(2021, 3, 2), Instant(At("2021/03/02 10:00:00")),
         "2021/03/01 16:00:00", "2021/03/02 10:00:00"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tz) + ": " + c.name);
      auto service = BackTestService::Create(c.start, c.end);
      EXPECT_EQ(service->start_dt, c.first ? At(c.first) : c.start.instant);
      EXPECT_EQ(service->end_dt, c.last ? At(c.last) : c.end.instant);
      // A date opens at a settlement, which ends the day before it.
      EXPECT_EQ(service->GetCurrentDateTime(), c.first ? At(c.first) : c.start.instant - 1);
    }
  }
}

TEST(BackTestService, RefusedDatesAreShownAsGivenWithTheirInstants) {
  for (const char* tz : {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0"}) {
    ScopedTimeZone zone(tz);
    SCOPED_TRACE(tz);
    try {
      BackTestService::Create(Date(2021, 3, 1), Date(2021, 1, 4));
      ADD_FAILURE() << "created";
    } catch (const corvlib::Error& e) {
      EXPECT_STREQ(e.what(),
                   "回测结束时间 2021-01-04 (交易日, 止于 2021-01-04 16:00:00.000000) 早于开始时间 "
                   "2021-03-01 (交易日, 始于 2021-02-26 16:00:00.000000) (北京时间)");
    }
  }
}

// A window refused names its bounds as given and the instants they stand for.
TEST(BackTestService, RefusesWindowsThatAreReversedOrHoldNoTradingTime) {
  ScopedTimeZone zone("CST-8");
  const std::string monday = "2021-11-08 (交易日, 始于 2021-11-05 16:00:00.000000)";
  const struct Case {
    const char* name;
    WindowBound start, end;
    std::string text;
  } cases[] = {
      // Monday's trading day opens where Friday's ends: swapped, they meet at one instant.
      {"adjacent days swapped", Date(2021, 11, 8), Date(2021, 11, 5),
       "回测结束时间 2021-11-05 (交易日, 止于 2021-11-05 16:00:00.000000) 早于开始时间 " + monday +
           " (北京时间)"},
      {"a start day and an end before its first session", Date(2021, 11, 8),
       Instant(At("2021/11/05 18:00:00")),
       "回测时间 " + monday + " 至 2021-11-05 18:00:00.000000 内没有交易时段 (北京时间)"},
      {"a weekend alone", Date(2021, 11, 6), Date(2021, 11, 7),
       "回测时间 2021-11-06 (非交易日, 下一交易日始于 2021-11-05 16:00:00.000000) 至 2021-11-07 "
       "(非交易日, 上一交易日止于 "
       "2021-11-05 16:00:00.000000) 内没有交易时段 (北京时间)"},
      {"between the settlement and the night session", Instant(At("2021/11/08 15:15:00")),
       Instant(At("2021/11/08 21:00:00")),
       "回测时间 2021-11-08 15:15:00.000000 至 2021-11-08 21:00:00.000000 内没有交易时段 "
       "(北京时间)"},
      {"one instant", Instant(At("2021/11/08 10:00:00")), Instant(At("2021/11/08 10:00:00")),
       "回测时间 2021-11-08 10:00:00.000000 至 2021-11-08 10:00:00.000000 内没有交易时段 "
       "(北京时间)"},
      {"a Sunday morning", Instant(At("2021/11/07 09:00:00")), Instant(At("2021/11/07 12:00:00")),
       "回测时间 2021-11-07 09:00:00.000000 至 2021-11-07 12:00:00.000000 内没有交易时段 "
       "(北京时间)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      BackTestService::Create(c.start, c.end);
      ADD_FAILURE() << "created";
    } catch (const corvlib::Error& e) {
      EXPECT_EQ(e.what(), c.text);
    }
  }
  // Any trading time will do: Friday's night session, which opens Monday's
  // trading day, the last second of the longest night session, the first of
  // the day's, the last of the longest day session.
  EXPECT_NO_THROW(BackTestService::Create(Date(2021, 11, 8), Instant(At("2021/11/05 21:00:01"))));
  for (const auto& [start, end] : {std::pair{"2021/11/06 02:29:59", "2021/11/06 09:00:00"},
                                   std::pair{"2021/11/08 08:00:00", "2021/11/08 09:00:01"},
                                   std::pair{"2021/11/08 15:14:59", "2021/11/08 20:00:00"}}) {
    EXPECT_NO_THROW(BackTestService::Create(At(start), At(end))) << start;
  }
  // At the end of the instants: Friday 2262-04-11's night session; at their
  // start, the first day with sessions of its own.
  EXPECT_NO_THROW(BackTestService::Create(At("2262/04/11 16:00:00"), INT64_MAX));
  EXPECT_NO_THROW(BackTestService::Create(-9223372036 * kSecond, At("1677/09/22 16:00:00")));
  try {
    BackTestService::Create(At("2262/04/11 15:15:00"), At("2262/04/11 21:00:00"));
    ADD_FAILURE() << "created";
  } catch (const corvlib::Error& e) {
    EXPECT_NE(std::string(e.what()).find("内没有交易时段"), std::string::npos) << e.what();
  }
}

// Nothing the script follows trades from its last close of a day to the day's
// settlement: a window starting in between opens at the settlement, and the
// first move goes to the first event after it. Following nothing, every
// product counts (CFFEX's bond futures close last, at 15:15).
TEST(BackTestService, AStartAfterTheLastCloseOfWhatIsFollowedOpensAtTheSettlement) {
  const struct Case {
    const char* start;
    std::optional<bool> traded, trades;  // the source's answers before and after the start
    const char* opening;
  } cases[] = {
      {"2021/12/06 15:05:00", true, false, "2021/12/06 16:00:00"},
      {"2021/12/06 15:59:59.999999", true, false, "2021/12/06 16:00:00"},
      {"2021/12/03 15:00:00", true, false, "2021/12/03 16:00:00"},   // a Friday
      {"2021/12/06 14:59:59", true, true, "2021/12/06 14:59:59"},    // still trades
      {"2021/12/04 10:00:00", false, false, "2021/12/04 10:00:00"},  // nothing closed before
      {"2021/12/06 15:15:00", std::nullopt, std::nullopt, "2021/12/06 16:00:00"},
      {"2021/12/06 15:14:59", std::nullopt, std::nullopt, "2021/12/06 15:14:59"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    auto service = BackTestService::Create(At(c.start), INT64_MAX);
    EXPECT_EQ(service->start_dt, At(c.start));
    std::vector<std::pair<int64_t, int64_t>> asked;
    int64_t from = 0;
    service->SetTradingSource([&](int64_t a, int64_t b) {
      asked.emplace_back(a, b);
      return asked.size() == 1 ? c.traded : c.trades;
    });
    service->SetEventSource([&](int64_t now) {
      from = now;
      return now + kSecond;
    });
    service->UpdateDateTime();
    EXPECT_EQ(service->Opening(), At(c.opening));
    EXPECT_EQ(from, At(c.opening) > At(c.start) ? At(c.opening) : At(c.start) - 1);
    EXPECT_EQ(service->GetCurrentDateTime(), from + kSecond);
    // Asked over the start's trading day: before the start, then from it to the settlement.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].second, At(c.start));
    EXPECT_EQ(asked[1].first, At(c.start));
  }
  // The next settlement past the instants: no move.
  auto service = BackTestService::Create(At("2262/04/11 16:30:00"), INT64_MAX);
  service->UpdateDateTime();
  EXPECT_EQ(service->Opening(), At("2262/04/11 16:30:00"));
}

// The last event of a window is before its end, or at it when the end is a
// settlement: nothing later is applied, the clock stays at that event.
TEST(BackTestService, EndsAtTheLastEventBeforeTheEndOrAtASettlement) {
  const int64_t events[] = {At("2021/12/06 09:00:00"), At("2021/12/06 15:00:00"),
                            At("2021/12/06 16:00:00"), At("2021/12/06 21:00:00")};
  for (const auto& [end, last] : {std::pair{"2021/12/06 21:00:00", "2021/12/06 16:00:00"},
                                  std::pair{"2021/12/06 16:00:00", "2021/12/06 16:00:00"},
                                  std::pair{"2021/12/06 15:00:00", "2021/12/06 09:00:00"}}) {
    SCOPED_TRACE(end);
    auto service = BackTestService::Create(At("2021/12/06 09:00:00"), At(end));
    service->SetEventSource([&](int64_t now) {
      for (int64_t t : events) {
        if (t > now) return t;
      }
      return INT64_MAX;
    });
    std::vector<int64_t> seen;
    while (!service->AtEnd()) {
      service->UpdateDateTime();
      seen.push_back(service->GetCurrentDateTime());
    }
    EXPECT_EQ(seen.back(), At(last));
    EXPECT_EQ(seen.front(), events[0]);
  }
}

// The clock's own tests build the service over a small window of instants,
// as given: Create would refuse a window that holds no trading time.
TEST(BackTestService, JumpsEventToEventAndNeverBackwardsOrPastTheEnd) {
  auto service = std::make_shared<BackTestService>(1, 100);
  // A source that answers a time in the past, then a regular one, then one past the end.
  std::vector<int64_t> answers = {-5, 40, 500};
  size_t i = 0;
  service->SetEventSource([&](int64_t) { return answers[i++]; });
  std::vector<int64_t> seen;
  for (int k = 0; k < 4; ++k) {
    service->UpdateDateTime();
    seen.push_back(service->GetCurrentDateTime());
  }
  // From just before the start; the event past the end ends the window where it stands.
  EXPECT_EQ(seen, (std::vector<int64_t>{1, 40, 40, 40}));
  EXPECT_TRUE(service->AtEnd());
}

TEST(BackTestService, WithoutEventSourceEndsAtTheStart) {
  auto service = std::make_shared<BackTestService>(1, 100);
  service->UpdateDateTime();
  EXPECT_EQ(service->GetCurrentDateTime(), 1);
  EXPECT_TRUE(service->AtEnd());
}

TEST(BackTestService, StatusAndClockReadableFromAnotherThread) {
  auto service = std::make_shared<BackTestService>(1, 1000);
  service->SetEventSource([](int64_t now) { return now + 1; });
  std::thread reader([&] {
    int64_t last = 0;
    for (int k = 0; k < 2000; ++k) {
      int64_t now = service->GetCurrentDateTime();
      EXPECT_GE(now, last);
      last = now;
      (void)service->GetStatus();
    }
  });
  for (int k = 0; k < 1000; ++k) service->UpdateDateTime();
  reader.join();
  EXPECT_EQ(service->GetCurrentDateTime(), 999);
}

}  // namespace
}  // namespace corvlib::md
