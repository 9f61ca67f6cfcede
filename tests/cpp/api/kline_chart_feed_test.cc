// The page's candles: the newest rows of each K-line window, copied only when
// the window moved, never more than the page is sent.
#include "api/kline_chart_feed.h"

#include <gtest/gtest.h>

#include <memory>

#include "corvlib/serial_store.h"

namespace lumora2 {
namespace {

using corvlib::md::KlineRow;
using corvlib::md::KlineSerial;

KlineRow Bar(std::int64_t minute, double close) {
  KlineRow row;
  row.datetime = minute * 60000000000;
  row.open = close - 1;
  row.high = close + 2;
  row.low = close - 3;
  row.close = close;
  row.volume = 10;
  return row;
}

TEST(KlineChartFeed, HandsOutTheNewestRowsAndCopiesOnlyWhenTheWindowMoved) {
  auto serial = std::make_shared<KlineSerial>();
  auto wrapper = std::make_shared<KlineWrapper>(60, 500);
  wrapper->window().Attach(serial);
  KlineChartFeed feed;
  feed.Add("SHFE.cu2105", wrapper);

  // Before the first bar: the serial with no candle.
  wrapper->Update();
  ChartSerials rows = feed.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->symbol, "SHFE.cu2105");
  EXPECT_EQ(rows[0]->dur_nano, 60000000000);
  EXPECT_TRUE(rows[0]->candles.empty());

  // Fewer bars than the window: only those, oldest first.
  for (int minute = 0; minute < 3; ++minute) serial->Append(Bar(minute, 100 + minute), 10000);
  wrapper->Update();
  rows = feed.Rows();
  ASSERT_EQ(rows[0]->candles.size(), 3u);
  EXPECT_EQ(rows[0]->candles.front().id, 0);
  EXPECT_EQ(rows[0]->candles.back().close, 102);

  // A longer window than the page is sent: its newest rows only.
  for (int minute = 3; minute < 400; ++minute) serial->Append(Bar(minute, 100 + minute), 10000);
  wrapper->Update();
  rows = feed.Rows();
  const auto& candles = rows[0]->candles;
  ASSERT_EQ(candles.size(), static_cast<std::size_t>(KlineChartFeed::kMaxRows));
  const ChartCandle& last = candles.back();
  EXPECT_EQ(last.id, 399);
  EXPECT_EQ(last.datetime, 399 * 60000000000);
  EXPECT_EQ(last.open, 498);
  EXPECT_EQ(last.high, 501);
  EXPECT_EQ(last.low, 496);
  EXPECT_EQ(last.close, 499);
  EXPECT_EQ(last.volume, 10);
  EXPECT_EQ(candles.front().id, 400 - KlineChartFeed::kMaxRows);

  // Nothing moved: the same copy. The serial moved but the window was not
  // brought up to date yet: still the window's rows.
  EXPECT_EQ(feed.Rows()[0], rows[0]);
  serial->ReplaceNewest(Bar(399, 600));
  EXPECT_EQ(feed.Rows()[0], rows[0]);
  wrapper->Update();
  const ChartSerials moved = feed.Rows();
  EXPECT_NE(moved[0], rows[0]);
  EXPECT_EQ(moved[0]->candles.back().close, 600);
  EXPECT_EQ(rows[0]->candles.back().close, 499);  // a copy handed out never changes

  // A serial the script no longer holds is left out.
  wrapper.reset();
  EXPECT_TRUE(feed.Rows().empty());
}

}  // namespace
}  // namespace lumora2
