#include "objects/china_time_text.h"

#include <gtest/gtest.h>

namespace lumora2 {
namespace {

// CTest runs this binary under TZ=America/New_York: the texts must not move.
TEST(ChinaDateTimeText, ChinaTimeWhateverTheMachineZone) {
  struct Case {
    std::int64_t nano;
    const char* text;
  };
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
  for (const Case& c : cases) EXPECT_EQ(ChinaDateTimeText(c.nano), c.text) << c.nano;
}

}  // namespace
}  // namespace lumora2
