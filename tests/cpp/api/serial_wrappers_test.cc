// K-line and tick windows: a window kept step by step must hold exactly what
// writing every row from scratch gives, at the same address, and the K-line
// change marks follow the newest bar.
#include "api/serial_wrappers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corvlib/backtest_service.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/time.h"
#include "engine/engine_extension.h"
#include "support/china_time.h"

namespace lumora2 {
namespace {

using corvlib::md::KlineRow;
using corvlib::md::KlineSerial;
using corvlib::md::TickRow;
using corvlib::md::TickSerial;

KlineRow Bar(double close, int64_t volume = 1) {
  KlineRow row;
  row.datetime = 1000;
  row.open = row.high = row.low = row.close = close;
  row.volume = volume;
  row.open_oi = 7;
  row.close_oi = 8;
  return row;
}

size_t Columns(const KlineWrapper&) { return KlineLayout::kColumns; }
size_t Columns(const TickWrapper&) { return TickLayout::kColumns; }

// Bit patterns, so that a missing value (NaN) equals a missing value.
template <class Wrapper>
std::vector<uint64_t> Buffer(Wrapper& wrapper) {
  const double* data = wrapper.window().data();
  std::vector<uint64_t> bits(static_cast<size_t>(wrapper.data_length()) * Columns(wrapper));
  std::memcpy(bits.data(), data, bits.size() * sizeof(double));
  return bits;
}

bool Missing(double value) { return std::isnan(value); }

// What a wrapper that sees the serial for the first time writes: every row.
template <class Wrapper, class... Args>
std::vector<uint64_t> FromScratch(Wrapper& kept, Args... args) {
  Wrapper fresh(args...);
  fresh.window().Attach(kept.window().serial());
  fresh.Update();
  return Buffer(fresh);
}

// Operations on a serial: append a bar, move the newest bar, with the number
// of rows the serial keeps.
struct Op {
  enum Kind { kAppend, kReplace } kind;
  double close;
  size_t keep;
};

TEST(KlineWrapper, KeptWindowEqualsAFreshOneAfterEveryChange) {
  const std::vector<Op> ops = {
      {Op::kAppend, 1, 100}, {Op::kReplace, 1.5, 100}, {Op::kAppend, 2, 100}, {Op::kAppend, 3, 100},
      {Op::kAppend, 4, 100}, {Op::kReplace, 4.5, 100}, {Op::kAppend, 5, 100}, {Op::kAppend, 6, 3},
      {Op::kAppend, 7, 3},   {Op::kReplace, 7.5, 3},   {Op::kAppend, 8, 2},   {Op::kAppend, 9, 100},
  };
  for (int32_t length : {1, 2, 4, 6, 20}) {
    auto serial = std::make_shared<KlineSerial>();
    KlineWrapper kept(60, length);
    kept.window().Attach(serial);
    const double* address = kept.window().data();
    kept.Update();
    EXPECT_EQ(Buffer(kept), FromScratch(kept, 60, length)) << "empty, length " << length;
    for (size_t step = 0; step < ops.size(); ++step) {
      const Op& op = ops[step];
      // Sometimes several changes land between two updates.
      for (int repeat = 0; repeat < 1 + static_cast<int>(step % 3 == 2); ++repeat) {
        if (op.kind == Op::kAppend) {
          serial->Append(Bar(op.close + repeat * 0.25), op.keep);
        } else {
          serial->ReplaceNewest(Bar(op.close + repeat * 0.25));
        }
      }
      kept.Update();
      ASSERT_EQ(Buffer(kept), FromScratch(kept, 60, length))
          << "step " << step << ", length " << length;
      EXPECT_EQ(kept.window().data(), address);
    }
  }
}

TEST(KlineWrapper, ShortSerialLeavesLeadingRowsWithIdsAndPeriodOnly) {
  auto serial = std::make_shared<KlineSerial>();
  serial->Append(Bar(5), 10);
  KlineWrapper wrapper(300, 4);
  wrapper.window().Attach(serial);
  wrapper.Update();
  EXPECT_EQ(wrapper.last_id(), 0);
  const double* first = wrapper.window().row(0);
  EXPECT_EQ(first[0], -3);
  for (int column = 1; column < 9; ++column) EXPECT_TRUE(Missing(first[column])) << column;
  EXPECT_EQ(first[9], 300);
  const double* last = wrapper.window().row(3);
  EXPECT_EQ(last[0], 0);
  EXPECT_EQ(last[5], 5.0);
  EXPECT_EQ(last[9], 300);
}

TEST(KlineWrapper, UnattachedStaysMissingAndKeepsItsMarks) {
  KlineWrapper wrapper(60, 3);
  wrapper.Update();
  for (int row = 0; row < 3; ++row) {
    const double* values = wrapper.window().row(row);
    EXPECT_EQ(values[0], 0.0);
    for (int column = 1; column < 9; ++column) EXPECT_TRUE(Missing(values[column]));
    EXPECT_EQ(values[9], 60.0);
  }
  EXPECT_EQ(wrapper.last_id(), -1);
  EXPECT_FALSE(wrapper.new_bar());
}

// A longer window asked for later puts older rows in front of the serial:
// windows already written take them in, as a fresh window would.
TEST(KlineWrapper, TakesInOlderRowsPutInFront) {
  for (int32_t length : {2, 5, 8}) {
    auto serial = std::make_shared<KlineSerial>();
    for (int i = 0; i < 3; ++i) serial->Append(Bar(10 + i), 100);
    KlineWrapper kept(60, length);
    kept.window().Attach(serial);
    kept.Update();
    serial->Prepend({Bar(7), Bar(8), Bar(9)});
    EXPECT_EQ(serial->OldestId(), -3);
    kept.Update();
    ASSERT_EQ(Buffer(kept), FromScratch(kept, 60, length)) << length;
    EXPECT_EQ(kept.window().row(length - 1)[5], 12.0);
    if (length >= 6) EXPECT_EQ(kept.window().row(length - 6)[5], 7.0);
    serial->Append(Bar(13), 100);
    kept.Update();
    ASSERT_EQ(Buffer(kept), FromScratch(kept, 60, length)) << length;
  }
}

TEST(KlineWrapper, MarksFollowTheNewestBar) {
  auto serial = std::make_shared<KlineSerial>();
  KlineWrapper wrapper(60, 3);
  wrapper.window().Attach(serial);
  serial->Append(Bar(100.0, 10), 10);
  wrapper.Update();
  EXPECT_TRUE(wrapper.new_bar());
  wrapper.Update();
  EXPECT_FALSE(wrapper.new_bar()) << "a new bar counts for one update only";

  struct Case {
    double close;
    int64_t volume;
    bool close_changed;
    bool volume_changed;
  };
  const Case cases[] = {
      {100.0000005, 10, false, false},  // under 1e-6
      {100.00001, 10, true, false},
      {100.00001, 11, false, true},  // any volume difference
      {NAN, 11, true, false},        // NaN always counts
  };
  for (const Case& c : cases) {
    serial->ReplaceNewest(Bar(c.close, c.volume));
    wrapper.Update();
    EXPECT_FALSE(wrapper.new_bar());
    const auto& states = wrapper.column_state();
    EXPECT_EQ(states.at("close").changed, c.close_changed) << c.close;
    EXPECT_EQ(states.at("volume").changed, c.volume_changed) << c.volume;
    EXPECT_FALSE(states.at("datetime").changed);
    EXPECT_EQ(states.at("datetime").value, 0.0);  // never refreshed
    EXPECT_FALSE(states.at("duration").changed);
    EXPECT_EQ(states.at("duration").value, 60.0);
  }
}

TEST(TickWrapper, WritesNothingBeforeTheFirstTickThenMovesWithEachTick) {
  auto serial = std::make_shared<TickSerial>();
  TickWrapper kept(3);
  kept.window().Attach(serial);
  kept.Update();
  EXPECT_EQ(kept.last_id(), -1);
  for (int row = 0; row < 3; ++row) {
    for (int column = 1; column < 30; ++column) {
      EXPECT_TRUE(Missing(kept.window().row(row)[column]));
    }
  }
  for (int i = 0; i < 7; ++i) {
    TickRow tick;
    tick.datetime = i;
    tick.last_price = 10 + i;
    tick.ask_volume[4] = i;
    serial->Append(tick, i < 5 ? 100 : 2);
    kept.Update();
    ASSERT_EQ(Buffer(kept), FromScratch(kept, 3)) << i;
    EXPECT_EQ(kept.window().row(2)[3], 10 + i);
    EXPECT_EQ(kept.window().row(2)[16], i);
  }
}

// The library's own serials over a backtest, kept step by step.
TEST(SerialWindows, FollowABacktestExactly) {
  using corvlib::testing::At;
  corvlib::LumApiOptions options;
  options.enabled = true;
  options.backtest =
      corvlib::md::BackTestService::Create(At("2021/03/01 09:30:10"), At("2021/03/01 14:00:00"));
  auto service = options.backtest;
  auto api = corvlib::CreateLumApi(options, nullptr, {});
  auto chart = [&](int64_t duration_ns, int32_t length) {
    auto command = std::make_shared<corvlib::md::SubscribeChartLatest>();
    command->symbols = {"SHFE.cu2105"};
    command->duration_ns = duration_ns;
    command->data_length = length;
    corvlib::SyncRequest(api, command);
    ASSERT_EQ(command->result_code, 0) << command->result_message;
  };
  chart(corvlib::kNanosPerMinute, 30);
  chart(0, 40);
  auto store = api->GetDataManager()->md;
  auto kline_serial = store->FindKlines("SHFE.cu2105")->Find(corvlib::kNanosPerMinute);
  KlineWrapper minutes(60, 30);
  KlineWrapper longer(60, 50);  // longer than what the serial keeps
  TickWrapper ticks(40);
  minutes.window().Attach(kline_serial);
  longer.window().Attach(kline_serial);
  ticks.window().Attach(store->FindTick("SHFE.cu2105"));
  const double* addresses[] = {minutes.window().data(), longer.window().data(),
                               ticks.window().data()};
  int new_bars = 0;
  for (int step = 0; service->GetStatus() != corvlib::md::BackTestService::kFinished; ++step) {
    ASSERT_LT(step, 100000);
    const int processed = api->RunOnce();
    minutes.Update();
    longer.Update();
    ticks.Update();
    new_bars += minutes.new_bar();
    ASSERT_EQ(Buffer(minutes), FromScratch(minutes, 60, 30)) << step;
    ASSERT_EQ(Buffer(longer), FromScratch(longer, 60, 50)) << step;
    ASSERT_EQ(Buffer(ticks), FromScratch(ticks, 40)) << step;
    if (processed == 0 && service->GetStatus() == corvlib::md::BackTestService::kRunning) {
      service->UpdateDateTime();
    }
  }
  EXPECT_GT(new_bars, 100);
  EXPECT_EQ(minutes.window().data(), addresses[0]);
  EXPECT_EQ(longer.window().data(), addresses[1]);
  EXPECT_EQ(ticks.window().data(), addresses[2]);
}

}  // namespace
}  // namespace lumora2
