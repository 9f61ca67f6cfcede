/*
 * Checks the corvlib time helpers: a mockable clock, conversion between epoch nanoseconds and
 * broken-down local time at a fixed hour offset, parsing of date texts in several layouts, and
 * day-number arithmetic. Offsets are passed as whole hours. The expected values show that the
 * broken-down fields count years from 1900 and months from zero. The clock tests share a fixture
 * so that a mock never leaks into later tests.
 */
#include "corvlib/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "corvlib/error.h"
#include "support/scoped_time_zone.h"

namespace corvlib {
namespace {

// Restores the running clock whatever a test did.
class MockedClock : public ::testing::Test {
 protected:
  // Runs even when an assertion ends the test early, so a frozen clock cannot outlive its test.
  void TearDown() override { ClearMockDateTime(); }
};

TEST_F(MockedClock, MockFreezesTheClockUntilCleared) {
  const int64_t real = NowAsEpochNano();
  EXPECT_GT(real, StringToEpochNano("2020/01/01", nullptr, 8));
  const int64_t fixed = StringToEpochNano("2021-06-01 10:00:00", nullptr, 8);
  MockDateTime(fixed);
  EXPECT_TRUE(IsDateTimeMocked());
  EXPECT_EQ(NowAsEpochNano(), fixed);
  EXPECT_EQ(NowAsEpochNano(), fixed);
  ClearMockDateTime();
  EXPECT_FALSE(IsDateTimeMocked());
  // Once the mock is cleared the real clock resumes, so it reads no earlier than the first real
  // sample.
  EXPECT_GE(NowAsEpochNano(), real);
}

TEST(LocalTime, EpochIsEightInTheMorningUnderAnyZone) {
  for (const char* zone : {"UTC", "America/New_York", "Asia/Tokyo", "Pacific/Kiritimati"}) {
    const lumora2::testing::ScopedTimeZone scoped(zone);
    // Conversion uses only the given offset, so the process zone set by the scoped object must not
    // change the result: epoch 0 at offset 8 is always 08:00.
    const LocalDateTime t = EpochNanoToLocalDateTime(0, 8);
    EXPECT_EQ(t.year, 70) << zone;
    EXPECT_EQ(t.month, 0) << zone;
    EXPECT_EQ(t.day, 1) << zone;
    EXPECT_EQ(t.hour, 8) << zone;
    EXPECT_EQ(t.minute, 0) << zone;
    EXPECT_EQ(t.nanoseconds, 0) << zone;
    EXPECT_EQ(EpochNanoToString(0), "1970-01-01 08:00:00.000000") << zone;
  }
}

TEST(LocalTime, RoundTripsAcrossLeapDaysAndBeforeTheEpoch) {
  for (int64_t ns :
       {int64_t{0}, int64_t{-1}, int64_t{951782400123456789},  // 2000-02-29
        int64_t{-2208988800} * kNanosPerSecond, int64_t{4102444800} * kNanosPerSecond}) {
    const LocalDateTime t = EpochNanoToLocalDateTime(ns, 8);
    EXPECT_EQ(LocalDateTimeToEpochNano(t, 8), ns);
  }
  // At offset 0, one nanosecond before the epoch floors to 1969-12-31 23:59:59.999999999 rather
  // than truncating toward zero.
  const LocalDateTime before = EpochNanoToLocalDateTime(-1, 0);
  EXPECT_EQ(before.year, 69);
  EXPECT_EQ(before.month, 11);
  EXPECT_EQ(before.day, 31);
  EXPECT_EQ(before.second, 59);
  EXPECT_EQ(before.nanoseconds, 999999999);
  const LocalDateTime leap =
      EpochNanoToLocalDateTime(StringToEpochNano("2024/02/29", nullptr, 8), 8);
  EXPECT_EQ(leap.month, 1);
  EXPECT_EQ(leap.day, 29);
}

TEST(StringToEpoch, ReadsTheTextsABacktestUses) {
  struct Case {
    const char* text;
    const char* format;
    int offset;
    int64_t seconds;
    int64_t nanos;
  };
  // With offset 8, local midnight falls eight hours before UTC midnight, so 1970/01/01 gives
  // -28800 seconds; a fraction such as .5 goes into the nanos column as 500000000.
  const Case cases[] = {
      {"1970/01/01", nullptr, 8, -8 * 3600, 0},
      {"1970/01/01", nullptr, 0, 0, 0},
      {"2099/12/31", nullptr, 8, 4102358400 - 8 * 3600, 0},
      {"2021-01-04", nullptr, 8, 1609689600, 0},
      {"20210104", nullptr, 8, 1609689600, 0},
      {"2021-01-04 09:30:15.5", nullptr, 8, 1609689600 + 9 * 3600 + 30 * 60 + 15, 500000000},
      {"2021-01-04T21:00", nullptr, 8, 1609689600 + 21 * 3600, 0},
      {"04.01.2021 21:00:01", "%d.%m.%Y %H:%M:%S", 8, 1609689600 + 21 * 3600 + 1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StringToEpochNano(c.text, c.format, c.offset), c.seconds * kNanosPerSecond + c.nanos)
        << c.text;
  }
}

TEST(StringToEpoch, RefusesTextThatIsNoDate) {
  // Each of these throws: text too short, month 13, February 29 in a non-leap year, hour 25,
  // letters, and trailing junk; an unknown format directive throws too.
  for (const char* text :
       {"", "2021", "2021/13/01", "2021/02/29", "2021/01/01 25:00", "abc", "2021/01/01 junk"}) {
    EXPECT_THROW(StringToEpochNano(text, nullptr, 8), corvlib::Error) << text;
  }
  EXPECT_THROW(StringToEpochNano("2021", "%Q", 8), corvlib::Error);
}

TEST(Civil, WeekdaysAndDayNumbers) {
  EXPECT_EQ(civil::WeekdayOfDays(0), 4);  // Thursday
  // Day -1 gives 3, so weekday arithmetic wraps negative day numbers instead of returning a
  // negative weekday.
  EXPECT_EQ(civil::WeekdayOfDays(-1), 3);
  EXPECT_EQ(civil::WeekdayOfDays(civil::DaysOfYmd(20261214)), 1);  // Monday
  EXPECT_EQ(civil::YmdOfDays(civil::DaysOfYmd(20240229)), 20240229);
  // 23:30 UTC is already the next day in China.
  EXPECT_EQ(civil::YmdOfDays(civil::DayOf(StringToEpochNano("2021-01-04 23:30", nullptr, 0))),
            20210105);
}

}  // namespace
}  // namespace corvlib
