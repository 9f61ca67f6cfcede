/*
 * Checks two time helpers: that the current timestamp text is fourteen digits followed by one
 * blank, and that LocalTime of the epoch follows the zone the process runs in.
 */
#include "base/time_texts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "support/scoped_time_zone.h"

namespace lumora2 {
namespace {

TEST(TimeTexts, TimestampIsFourteenDigitsAndABlank) {
  const std::string text = CurrentTimestampString();
  ASSERT_EQ(text.size(), 15u);
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i])));
  EXPECT_EQ(text.back(), ' ');
}

TEST(TimeTexts, LocalTimeUsesTheMachineZone) {
  struct Case {
    const char* zone;
    int year;  // since 1900
    int hour;
  };
  // The epoch is 1970-01-01 00:00 UTC, five hours before in New York in January.
  for (const Case& c :
       {Case{"America/New_York", 69, 19}, Case{"Asia/Shanghai", 70, 8}, Case{"UTC", 70, 0}}) {
    const testing::ScopedTimeZone zone(c.zone);
    // With zero seconds only the zone offset moves the result: New York's minus five hours falls
    // back into 1969, giving year 69 and hour 19.
    const std::tm t = LocalTime(0);
    EXPECT_EQ(t.tm_year, c.year) << c.zone;
    EXPECT_EQ(t.tm_hour, c.hour) << c.zone;
  }
}

}  // namespace
}  // namespace lumora2
