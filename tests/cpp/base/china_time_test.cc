/*
 * Tests the china_time conversions. DateTimeText and DateText render an int64 nanosecond instant
 * as calendar text at UTC+8 whatever the machine zone, and they rest on DaysFromCivil,
 * CivilFromDays, FloorDiv and CivilTimeOf.
 */
#include "base/china_time.h"

#include <gtest/gtest.h>

namespace china_time {
namespace {

// CTest runs this binary under TZ=America/New_York: the texts must not move.
TEST(DateTimeText, ChinaTimeWhateverTheMachineZone) {
  struct Case {
    std::int64_t nano;
    const char* text;
  };
  // Fractions are cut to microseconds, so the 99 trailing nanoseconds of the second case do not
  // round the text up.
  const Case cases[] = {
      {0, "1970-01-01 08:00:00.000000"},
      {1640934000250000099, "2021-12-31 15:00:00.250000"},
      {1640966399999999999, "2021-12-31 23:59:59.999999"},
      {1640966400000000000, "2022-01-01 00:00:00.000000"},
      {951782400000000000, "2000-02-29 08:00:00.000000"},
      // Before 1970 the microseconds stay in 0..999999 (floor, not truncation).
      {-1, "1970-01-01 07:59:59.999999"},
      {-1500000000, "1970-01-01 07:59:58.500000"},
  };
  for (const Case& c : cases) EXPECT_EQ(DateTimeText(c.nano), c.text) << c.nano;
}

TEST(DateTimeText, DateAndTimeOfTheSameInstant) {
  struct Case {
    std::int64_t ns;
    const char* date_time;
    const char* date;
  };
  const Case cases[] = {
      {0, "1970-01-01 08:00:00.000000", "1970-01-01"},
      {1609689600LL * 1000000000 + 123456789, "2021-01-04 00:00:00.123456", "2021-01-04"},
      {1640966399LL * 1000000000 + 999999999, "2021-12-31 23:59:59.999999", "2021-12-31"},
      {-1, "1970-01-01 07:59:59.999999", "1970-01-01"},
      {-9LL * 3600 * 1000000000, "1969-12-31 23:00:00.000000", "1969-12-31"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeText(c.ns), c.date_time) << c.ns;
    // The text is always 26 characters, including for instants before 1970.
    EXPECT_EQ(DateTimeText(c.ns).size(), 26u);
    EXPECT_EQ(DateText(c.ns), c.date) << c.ns;
  }
}

TEST(DateTimeText, EndsOfTheInt64RangeAndOtherOffsets) {
  EXPECT_EQ(DateTimeText(INT64_MAX), "2262-04-12 07:47:16.854775");
  EXPECT_EQ(DateTimeText(INT64_MIN), "1677-09-21 08:12:43.145224");
  // An offset argument of 0 gives UTC text, so instant -1 falls on 1969-12-31.
  EXPECT_EQ(DateTimeText(0, 0), "1970-01-01 00:00:00.000000");
  EXPECT_EQ(DateText(-1, 0), "1969-12-31");
}

TEST(Calendar, DayNumbersAndDatesRoundTrip) {
  // These helpers are constexpr, so the leap-year rule (2000 has 29 February, 2100 does not) is
  // checked at compile time.
  static_assert(DaysFromCivil(1970, 1, 1) == 0);
  static_assert(DaysFromCivil(2000, 3, 1) - DaysFromCivil(2000, 2, 28) == 2);  // a leap day
  static_assert(DaysFromCivil(2100, 3, 1) - DaysFromCivil(2100, 2, 28) == 1);  // none
  static_assert(FloorDiv(-1, 86400) == -1 && FloorDiv(86399, 86400) == 0);
  // The round trip covers about 2190 years on each side of 1970, in steps of a week.
  for (int64_t days = -800000; days <= 800000; days += 7) {
    const CivilDate date = CivilFromDays(days);
    ASSERT_EQ(DaysFromCivil(date.year, date.month, date.day), days);
  }
  // Hour 7 shows that CivilTimeOf applies the China offset, with -1 floored to the previous
  // second.
  const CivilTime t = CivilTimeOf(-1);
  EXPECT_EQ(t.date.year, 1970);
  EXPECT_EQ(t.hour, 7);
  EXPECT_EQ(t.second, 59);
  EXPECT_EQ(t.nanos, 999999999);
}

}  // namespace
}  // namespace china_time
