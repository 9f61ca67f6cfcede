// The backtest clock driven through the API object, and serials following it.

#include <algorithm>

#include "corvlib/records.h"
#include "engine_fixture.h"

namespace corvlib::testing {
namespace {

// Extension that only observes the finish hook: it claims no command ids and counts
// OnBacktestFinished calls into an int owned by the test.
struct FinishCounter : Extension {
  int* finished;
  explicit FinishCounter(int* f) : finished(f) {}
  std::vector<int32_t> CommandIds() const override { return {}; }
  void HandleCommand(EngineContext&, std::shared_ptr<UserCommand>) override {}
  void OnBacktestFinished(EngineContext& context) override {
    ++*finished;
    // Final records are written while the service still reports running.
    EXPECT_EQ(context.Backtest()->GetStatus(), md::BackTestService::kRunning);
  }
};

// The service comes back through MakeBacktestApi's out parameter so the test can read its status
// directly. Nothing is loaded before the first RunOnce, and that first step moves the status to
// running.
TEST(Backtest, StatusGoesFromNotReadyToRunningToFinished) {
  int finished = 0;
  std::shared_ptr<md::BackTestService> service;
  auto api = MakeBacktestApi(
      At("2021/03/01 09:30:00"), At("2021/03/01 10:00:00"),
      {[&](EngineContext&) { return std::make_unique<FinishCounter>(&finished); }}, &service);
  EXPECT_EQ(service->GetStatus(), md::BackTestService::kDataNotReady);
  api->RunOnce();
  EXPECT_EQ(service->GetStatus(), md::BackTestService::kRunning);
  // The quote subscription gives the clock the events it steps through.
  SyncRequest(api, Quotes({"SHFE.cu2105"}));
  int steps = 0;
  // The cap of 1000 steps keeps a clock that never finishes from hanging the test; the status
  // check after the loop then fails instead.
  while (service->GetStatus() != md::BackTestService::kFinished && steps < 1000) {
    StepClock(*api, *service);
    ++steps;
  }
  EXPECT_EQ(service->GetStatus(), md::BackTestService::kFinished);
  // Nothing at the end is applied: the clock stops at the last minute before it.
  EXPECT_EQ(service->GetCurrentDateTime(), service->end_dt - kNanosPerMinute);
  // The hook must fire once per run, not once per step.
  EXPECT_EQ(finished, 1);
  // With quotes only, the clock steps a minute at a time: 30 steps.
  EXPECT_GE(steps, 30);
  // The window is 30 minutes long. The upper bound leaves room for a step or two around the start
  // and the finish.
  EXPECT_LE(steps, 32);
}

// The window runs from Friday 14:50 to Monday 09:10. idle_jumps counts steps that begin outside a
// session and advance more than a minute, which shows that the clock skips closed hours instead of
// walking through them.
TEST(Backtest, ClockJumpsEventToEventInsideTradingPeriodsOnly) {
  std::shared_ptr<md::BackTestService> service;
  // Friday afternoon to Monday morning: the weekend has no events but the
  // settlements and session edges.
  auto api = MakeBacktestApi(At("2021/03/05 14:50:00"), At("2021/03/08 09:10:00"), {}, &service);
  SyncRequest(api, Chart("DCE.m2105", kNanosPerMinute, 10));
  auto symbol_spec = Catalogue::Get(service->end_dt)->Find("DCE.m2105", service->end_dt);
  ASSERT_NE(symbol_spec, nullptr);
  // A separate SimMarket on the same catalogue answers whether the symbol trades at an instant,
  // apart from the API object's own state.
  SimMarket market(Catalogue::Get(service->end_dt), MarketConfig::Backtest());
  int64_t last = service->GetCurrentDateTime();
  int steps = 0;
  int idle_jumps = 0;
  while (service->GetStatus() != md::BackTestService::kFinished && steps < 5000) {
    // Trading is sampled before the step, so a step that leaves a session is judged by where it
    // started.
    const bool trading = market.IsTrading(*symbol_spec, last);
    const int64_t now = StepClock(*api, *service);
    // The clock never moves backward.
    ASSERT_GE(now, last);
    if (!trading && now - last > kNanosPerMinute) ++idle_jumps;
    // Inside a session the clock moves at most one bar.
    if (trading) {
      EXPECT_LE(now - last, kNanosPerMinute);
    }
    last = now;
    ++steps;
  }
  EXPECT_EQ(service->GetStatus(), md::BackTestService::kFinished);
  // Far fewer steps than minutes in the window (about 3900).
  EXPECT_LT(steps, 1500);
  EXPECT_GT(idle_jumps, 0);
}

// The window opens ten seconds into 09:30, so the newest row at first is the 09:30 bar. Each step
// must land exactly on the next minute and add exactly one row.
TEST(Backtest, KlineGetsANewRowExactlyAtTheBarBoundary) {
  std::shared_ptr<md::BackTestService> service;
  auto api = MakeBacktestApi(At("2021/03/01 09:30:10"), At("2021/03/01 09:40:00"), {}, &service);
  auto data = api->GetDataManager();
  SyncRequest(api, Chart("SHFE.cu2105", kNanosPerMinute, 5));
  auto serial = data->md->FindKlines("SHFE.cu2105")->Find(kNanosPerMinute);
  ASSERT_NE(serial, nullptr);
  int32_t newest = serial->NewestId();
  EXPECT_EQ(serial->FindRow(newest)->datetime, At("2021/03/01 09:30:00"));
  for (int minute = 31; minute <= 35; ++minute) {
    const int64_t boundary = At("2021/03/01 09:" + std::to_string(minute) + ":00");
    // With a one-minute chart the next event is the next bar boundary, so the time StepClock
    // returns must equal it.
    int64_t now = StepClock(*api, *service);
    ASSERT_EQ(now, boundary);
    // The new time is applied by this extra step; only after it does the serial grow.
    api->RunOnce();
    ASSERT_EQ(serial->NewestId(), newest + 1) << minute;
    newest = serial->NewestId();
    EXPECT_EQ(serial->FindRow(newest)->datetime, boundary);
    // A change_number equal to update_number shows that the serial was touched in the latest step.
    EXPECT_EQ(serial->change_number, data->update_number);
    // The window keeps the asked number of rows reachable.
    for (int32_t id = newest - 4; id <= newest; ++id) EXPECT_NE(serial->FindRow(id), nullptr);
  }
}

// Steps that add no tick are skipped. For each step that does add one, the newest tick row must
// match the instrument's current snapshot in time, last price and first bid.
TEST(Backtest, TickSerialAppendsEveryTickAndQuoteFollows) {
  std::shared_ptr<md::BackTestService> service;
  auto api = MakeBacktestApi(At("2021/03/01 10:00:00"), At("2021/03/01 10:01:00"), {}, &service);
  auto data = api->GetDataManager();
  SyncRequest(api, Chart("SHFE.cu2105", 0, 10));
  auto serial = data->md->FindTick("SHFE.cu2105");
  ASSERT_NE(serial, nullptr);
  auto node = api->GetNodeDb()->FindNode<md::Instrument>("SHFE.cu2105");
  for (int i = 0; i < 20; ++i) {
    const int32_t before = serial->NewestId();
    StepClock(*api, *service);
    api->RunOnce();
    if (serial->NewestId() == before) continue;
    const md::TickRow* row = serial->FindRow(serial->NewestId());
    auto quote = node->current.load();
    EXPECT_EQ(row->datetime, quote->datetime);
    EXPECT_EQ(row->last_price, quote->last_price);
    EXPECT_EQ(row->bid_price[0], quote->bid_price[0]);
    EXPECT_EQ(serial->change_number, data->update_number);
  }
}

// Two fresh API objects over one window must give identical closes, so the simulated prices depend
// on the window alone.
TEST(Backtest, SameWindowRepeatsExactly) {
  auto run = [] {
    std::shared_ptr<md::BackTestService> service;
    auto api = MakeBacktestApi(At("2021/03/01 09:30:00"), At("2021/03/01 09:45:00"), {}, &service);
    SyncRequest(api, Chart("CZCE.SR105", kNanosPerMinute, 20));
    while (service->GetStatus() != md::BackTestService::kFinished) StepClock(*api, *service);
    auto serial = api->GetDataManager()->md->FindKlines("CZCE.SR105")->Find(kNanosPerMinute);
    std::vector<double> closes;
    // Ids NewestId-19 through NewestId are the 20 rows the chart asked for.
    for (int32_t id = serial->NewestId() - 19; id <= serial->NewestId(); ++id) {
      closes.push_back(serial->FindRow(id)->close);
    }
    return closes;
  };
  EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace corvlib::testing
