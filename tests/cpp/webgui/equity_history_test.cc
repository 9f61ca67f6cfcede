#include "webgui/equity_history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace lumora2 {
namespace {

constexpr std::int64_t kMinute = 60'000'000'000;

TEST(EquityHistory, KeepsEveryPointWhileFewReplacingOneOfTheSameTime) {
  EquityHistory history;
  EXPECT_TRUE(history.Points().empty());
  history.Add(kMinute, 100.0);
  history.Add(2 * kMinute, 101.0);
  history.Add(2 * kMinute, 102.0);  // a later snapshot of the same instant
  history.Add(3 * kMinute, NAN);    // no balance: left out
  history.Add(4 * kMinute, 99.5);
  EXPECT_EQ(history.Points(), (std::vector<EquityPoint>{
                                  {kMinute, 100.0}, {2 * kMinute, 102.0}, {4 * kMinute, 99.5}}));
  history.Clear();
  EXPECT_TRUE(history.Points().empty());
}

TEST(EquityHistory, ALongRunStaysBoundedEvenlySpacedFromItsFirstToItsNewestPoint) {
  EquityHistory history;
  const std::int64_t steps = 20 * static_cast<std::int64_t>(EquityHistory::kMaxPoints) + 7;
  for (std::int64_t i = 0; i < steps; ++i) history.Add(i * kMinute, 1000.0 + i);
  const std::vector<EquityPoint> points = history.Points();
  ASSERT_LE(points.size(), EquityHistory::kMaxPoints);
  ASSERT_GE(points.size(), EquityHistory::kMaxPoints / 2);
  EXPECT_EQ(points.front(), (EquityPoint{0, 1000.0}));
  EXPECT_EQ(points.back(), (EquityPoint{(steps - 1) * kMinute, 1000.0 + steps - 1}));
  // All but the newest one stride apart.
  const std::int64_t stride = points[1].time - points[0].time;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    ASSERT_EQ(points[i].time - points[i - 1].time, stride) << i;
  }
}

TEST(EquityHistory, TheMessageListsTimeAndBalancePairs) {
  EXPECT_EQ(EquityPointsToJson({}), R"({"aid":"lumora_equity","data":[]})");
  EXPECT_EQ(EquityPointsToJson({{1635696000000000000, 10000000.0}, {1635696060000000000, 0.5}}),
            R"({"aid":"lumora_equity","data":[[1635696000000000000,10000000.0],)"
            R"([1635696060000000000,0.5]]})");
}

}  // namespace
}  // namespace lumora2
