#include "base/time_texts.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace lumora2 {
namespace {

// CTest runs this binary under TZ=America/New_York: these texts follow it.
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

}  // namespace
}  // namespace lumora2
