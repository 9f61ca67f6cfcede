#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <string>

#include "api/text_helpers.h"
#include "base/time_texts.h"

namespace lumora2 {
namespace {

// CTest runs this binary with TZ=America/New_York: the texts must still be China time.
TEST(TimeTexts, ChinaTimeWhateverTheMachineZone) {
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
    EXPECT_EQ(EpochNanoToDateTimeString(c.ns), c.date_time) << c.ns;
    EXPECT_EQ(EpochNanoToDateTimeString(c.ns).size(), 26u);
    EXPECT_EQ(EpochNanoToDateString(c.ns), c.date) << c.ns;
  }
}

TEST(TimeTexts, TimestampIsFourteenDigitsAndABlank) {
  const std::string text = CurrentTimestampString();
  ASSERT_EQ(text.size(), 15u);
  for (int i = 0; i < 14; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i])));
  EXPECT_EQ(text.back(), ' ');
}

TEST(TimeTexts, LocalTimeUsesTheMachineZone) {
  // New York is five hours behind UTC in January.
  const std::tm t = LocalTime(0);
  EXPECT_EQ(t.tm_year, 69);
  EXPECT_EQ(t.tm_hour, 19);
}

TEST(TextHelpers, EscapeSymbolKey) {
  EXPECT_EQ(EscapeSymbolKey(""), "");
  EXPECT_EQ(EscapeSymbolKey("SHFE.cu2201"), "SHFE_cu2201");
  EXPECT_EQ(EscapeSymbolKey("a@b.c"), "a_b_c");
  EXPECT_EQ(EscapeSymbolKey("LUM.main@SHFE.cu"), "LUM_main_SHFE_cu");
}

TEST(TextHelpers, ReplaceAllDoesNotRescanItsOwnOutput) {
  EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
  EXPECT_EQ(ReplaceAll("abab", "ab", "b"), "bb");
  EXPECT_EQ(ReplaceAll("x", "", "y"), "x");
  EXPECT_EQ(ReplaceAll("", "a", "b"), "");
}

TEST(TextHelpers, DoubleEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(DoubleEqual(1.0, 1.0 + 5e-7));
  EXPECT_FALSE(DoubleEqual(1.0, 1.0 + 2e-6));
  EXPECT_FALSE(DoubleEqual(nan, nan));
  EXPECT_FALSE(DoubleEqual(nan, 0.0));
  EXPECT_FALSE(DoubleEqual(std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::infinity()));
}

}  // namespace
}  // namespace lumora2
