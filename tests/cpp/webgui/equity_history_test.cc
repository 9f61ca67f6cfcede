#include "webgui/equity_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumora2 {
namespace {

constexpr std::int64_t kMinute = 60'000'000'000;

bool HasPoint(const std::vector<EquityPoint>& points, EquityPoint point) {
  return std::find(points.begin(), points.end(), point) != points.end();
}

TEST(EquityHistory, KeepsEveryPointWhileFewReplacingOneOfTheSameTime) {
  EquityHistory history;
  EXPECT_TRUE(history.Points().empty());
  history.Add(kMinute, 100.0);
  history.Add(2 * kMinute, 101.0);
  history.Add(2 * kMinute, 102.0);  // a later step at the same instant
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
  for (std::int64_t i = 0; i < steps; ++i) {
    history.Add(i * kMinute, 1000.0 + i);
    if (i % 97 == 0) ASSERT_LE(history.Points().size(), EquityHistory::kMaxPoints) << i;
  }
  const std::vector<EquityPoint> points = history.Points();
  ASSERT_GE(points.size(), EquityHistory::kMaxPoints / 2);
  EXPECT_EQ(points.front(), (EquityPoint{0, 1000.0}));
  EXPECT_EQ(points.back(), (EquityPoint{(steps - 1) * kMinute, 1000.0 + steps - 1}));
  // All but the newest one stride apart.
  const std::int64_t stride = points[1].time - points[0].time;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    ASSERT_EQ(points[i].time - points[i - 1].time, stride) << i;
  }
}

TEST(EquityHistory, TheDayLinesOfThePeakTroughAndLargestDrawdownStayThroughEveryThinning) {
  // 300 days of 997 steps, the day's line at its last step. The days rise to 10,900
  // (day 90), fall to 9,100 (day 150), rise to 11,500 (day 250) and fall to 10,600: the
  // largest drawdown is from day 90 to day 150, not from the highest day. Between the day
  // lines the balance swings by 2,000 either way, higher and lower than any day line.
  EquityHistory history;
  const auto day_line = [](int day) {
    if (day <= 90) return 10000.0 + 10.0 * day;
    if (day <= 150) return 10900.0 - 30.0 * (day - 90);
    if (day <= 250) return 9100.0 + 24.0 * (day - 150);
    return 11500.0 - 18.0 * (day - 250);
  };
  constexpr int kSteps = 997;
  std::int64_t time = 0;
  history.Add(time, 10000.0);  // the money the run began with
  for (int day = 1; day <= 300; ++day) {
    for (int step = 1; step < kSteps; ++step) {
      history.Add(++time * kMinute, day_line(day) + (step % 2 == 0 ? 2000.0 : -2000.0));
    }
    history.Add(++time * kMinute, day_line(day), true);
  }
  const std::vector<EquityPoint> points = history.Points();
  ASSERT_LE(points.size(), EquityHistory::kMaxPoints);
  const auto day_point = [&](int day) {
    return EquityPoint{static_cast<std::int64_t>(day) * kSteps * kMinute, day_line(day)};
  };
  EXPECT_TRUE(HasPoint(points, day_point(90)));   // the drawdown's peak
  EXPECT_TRUE(HasPoint(points, day_point(150)));  // its trough, the lowest day
  EXPECT_TRUE(HasPoint(points, day_point(250)));  // the highest day
  EXPECT_EQ(points.front(), (EquityPoint{0, 10000.0}));
  EXPECT_EQ(points.back(), day_point(300));
}

TEST(EquityHistory, AFallFromTheFirstPointKeepsItAsThePeak) {
  EquityHistory history;
  history.Add(0, 10000.0);
  for (int i = 1; i < 50000; ++i) {
    history.Add(i * kMinute, 10000.0 - (i % 1000 == 0 ? 500.0 : 1.0), i % 1000 == 0);
  }
  const std::vector<EquityPoint> points = history.Points();
  EXPECT_EQ(points.front(), (EquityPoint{0, 10000.0}));
  EXPECT_TRUE(HasPoint(points, {1000 * kMinute, 9500.0}));  // the first of the lowest days
}

TEST(EquityHistory, AReaderGetsWhatItLacksAndAfterAThinningAllOfIt) {
  EquityHistory history;
  EquityHistory::Mark mark;
  std::size_t from = 99;
  std::vector<EquityPoint> points;
  EXPECT_FALSE(history.ChangesSince(&mark, &from, &points));  // nothing yet
  history.Add(1, 10.0);
  history.Add(2, 11.0);
  ASSERT_TRUE(history.ChangesSince(&mark, &from, &points));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(points, (std::vector<EquityPoint>{{1, 10.0}, {2, 11.0}}));
  EXPECT_FALSE(history.ChangesSince(&mark, &from, &points));
  history.Add(2, 11.0);  // the same again: no change
  EXPECT_FALSE(history.ChangesSince(&mark, &from, &points));
  history.Add(2, 12.0);  // the newest may change: it is sent again
  history.Add(3, 13.0);
  ASSERT_TRUE(history.ChangesSince(&mark, &from, &points));
  EXPECT_EQ(from, 1u);
  EXPECT_EQ(points, (std::vector<EquityPoint>{{2, 12.0}, {3, 13.0}}));

  // A reader that follows every change has the curve, thinnings and all.
  std::vector<EquityPoint> curve = history.Points();
  for (std::int64_t t = 4; t < 3 * static_cast<std::int64_t>(EquityHistory::kMaxPoints); ++t) {
    history.Add(t, 10.0 + t % 7);
    if (t % 333 != 0) continue;
    if (history.ChangesSince(&mark, &from, &points)) {
      ASSERT_LE(from, curve.size());
      curve.resize(from);
      curve.insert(curve.end(), points.begin(), points.end());
    }
  }
  ASSERT_TRUE(history.ChangesSince(&mark, &from, &points));
  curve.resize(from);
  curve.insert(curve.end(), points.begin(), points.end());
  EXPECT_EQ(curve, history.Points());

  history.Clear();  // a new run: the reader starts over
  ASSERT_TRUE(history.ChangesSince(&mark, &from, &points));
  EXPECT_EQ(from, 0u);
  EXPECT_TRUE(points.empty());
}

TEST(EquityHistory, TheMessageListsTimeAndBalancePairsFromAnIndex) {
  EXPECT_EQ(EquityPointsToJson(0, {}), R"({"aid":"lumora_equity","from":0,"data":[]})");
  EXPECT_EQ(EquityPointsToJson(7, {{1635696000000000000, 10000000.0}, {1635696060000000000, 0.5}}),
            R"({"aid":"lumora_equity","from":7,"data":[[1635696000000000000,10000000.0],)"
            R"([1635696060000000000,0.5]]})");
}

}  // namespace
}  // namespace lumora2
