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
  EXPECT_EQ(service->GetCurrentDateTime(), start);
  // The window's instants are the first two 64-bit members.
  const auto* raw = reinterpret_cast<const int64_t*>(service.get());
  EXPECT_EQ(raw[0], start);
  EXPECT_EQ(raw[1], end);
}

// Dates arrive as the machine zone's midnight.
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

// Local midnight of a date in the machine's time zone, as the module passes it.
int64_t LocalMidnight(int year, int month, int day) { return LocalTime(year, month, day, 0, 0); }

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
    int64_t start, end;        // as given
    const char *first, *last;  // the window, China time
  };
  for (const char* tz : {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0"}) {
    ScopedTimeZone zone(tz);
    const Case cases[] = {
        // Monday: the window opens on Friday evening, before its night session.
        {"one Monday", LocalMidnight(2021, 3, 1), LocalMidnight(2021, 3, 1), "2021/02/26 16:00:00",
         "2021/03/01 16:00:00"},
        {"Monday to Friday", LocalMidnight(2021, 3, 1), LocalMidnight(2021, 3, 5),
         "2021/02/26 16:00:00", "2021/03/05 16:00:00"},
        {"one Wednesday", LocalMidnight(2021, 3, 3), LocalMidnight(2021, 3, 3),
         "2021/03/02 16:00:00", "2021/03/03 16:00:00"},
        // Weekend dates stand for the trading days next to them.
        {"Saturday to Sunday after", LocalMidnight(2021, 2, 27), LocalMidnight(2021, 3, 7),
         "2021/02/26 16:00:00", "2021/03/05 16:00:00"},
        // Instants other than midnight stay as given.
        {"instants", LocalMidnight(2021, 3, 1) + 1, LocalMidnight(2021, 3, 1) + 12 * 3600 * kSecond,
         nullptr, nullptr},
        {"date to instant", LocalMidnight(2021, 3, 2), At("2021/03/02 10:00:00"),
         "2021/03/01 16:00:00", "2021/03/02 10:00:00"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tz) + ": " + c.name);
      auto service = BackTestService::Create(c.start, c.end);
      EXPECT_EQ(service->start_dt, c.first ? At(c.first) : c.start);
      EXPECT_EQ(service->end_dt, c.last ? At(c.last) : c.end);
      EXPECT_EQ(service->GetCurrentDateTime(), service->start_dt);
    }
  }
}

TEST(BackTestService, RefusedDatesAreShownAsGivenWithTheirInstants) {
  for (const char* tz : {"UTC0", "CST-8", "EST5EDT,M3.2.0,M11.1.0"}) {
    ScopedTimeZone zone(tz);
    SCOPED_TRACE(tz);
    try {
      BackTestService::Create(LocalMidnight(2021, 3, 1), LocalMidnight(2021, 1, 4));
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
    int64_t start, end;
    std::string text;
  } cases[] = {
      // Monday's trading day opens where Friday's ends: swapped, they meet at one instant.
      {"adjacent days swapped", LocalMidnight(2021, 11, 8), LocalMidnight(2021, 11, 5),
       "回测结束时间 2021-11-05 (交易日, 止于 2021-11-05 16:00:00.000000) 早于开始时间 " + monday +
           " (北京时间)"},
      {"a start day and an end before its first session", LocalMidnight(2021, 11, 8),
       At("2021/11/05 18:00:00"),
       "回测时间 " + monday + " 至 2021-11-05 18:00:00.000000 内没有交易时段 (北京时间)"},
      {"a weekend alone", LocalMidnight(2021, 11, 6), LocalMidnight(2021, 11, 7),
       "回测时间 2021-11-06 (非交易日, 下一交易日始于 2021-11-05 16:00:00.000000) 至 2021-11-07 "
       "(非交易日, 上一交易日止于 "
       "2021-11-05 16:00:00.000000) 内没有交易时段 (北京时间)"},
      {"between the settlement and the night session", At("2021/11/08 15:15:00"),
       At("2021/11/08 21:00:00"),
       "回测时间 2021-11-08 15:15:00.000000 至 2021-11-08 21:00:00.000000 内没有交易时段 "
       "(北京时间)"},
      {"one instant", At("2021/11/08 10:00:00"), At("2021/11/08 10:00:00"),
       "回测时间 2021-11-08 10:00:00.000000 至 2021-11-08 10:00:00.000000 内没有交易时段 "
       "(北京时间)"},
      {"a Sunday morning", At("2021/11/07 09:00:00"), At("2021/11/07 12:00:00"),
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
  EXPECT_NO_THROW(BackTestService::Create(LocalMidnight(2021, 11, 8), At("2021/11/05 21:00:01")));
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

// Nothing trades from the last close of a day (CFFEX's bond futures at 15:15)
// to its settlement: a window starting in between starts at the settlement.
TEST(BackTestService, AStartAfterTheDaysLastCloseMovesToItsSettlement) {
  const struct Case {
    const char *start, *first;
  } cases[] = {
      {"2021/12/06 15:15:00", "2021/12/06 16:00:00"},
      {"2021/12/06 15:59:59.999999", "2021/12/06 16:00:00"},
      {"2021/12/03 15:30:00", "2021/12/03 16:00:00"},  // a Friday
      {"2021/12/06 15:14:59", "2021/12/06 15:14:59"},  // the bond futures still trade
      {"2021/12/06 16:00:00", "2021/12/06 16:00:00"},
      {"2021/12/04 10:00:00", "2021/12/04 10:00:00"},  // Monday's day session comes first
      {"2262/04/11 16:30:00", "2262/04/11 16:30:00"},  // the next settlement is past the instants
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    auto service = BackTestService::Create(At(c.start), INT64_MAX);
    EXPECT_EQ(service->start_dt, At(c.first));
    EXPECT_EQ(service->GetCurrentDateTime(), At(c.first));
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
  EXPECT_EQ(seen, (std::vector<int64_t>{2, 40, 100, 100}));
  EXPECT_TRUE(service->AtEnd());
}

TEST(BackTestService, WithoutEventSourceGoesToTheEnd) {
  auto service = std::make_shared<BackTestService>(1, 100);
  service->UpdateDateTime();
  EXPECT_EQ(service->GetCurrentDateTime(), 100);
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
  EXPECT_EQ(service->GetCurrentDateTime(), 1000);
}

}  // namespace
}  // namespace corvlib::md
