// How much of what the service sent a step applies: at least one text and no
// more once the step's deadline has passed, a disconnect only once the texts
// before it are applied, and nothing of a connection attempt given up.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/trading_status_worker.h"
#include "base/error.h"
#include "base/fieldlog.h"
#include "support/fake_library.h"
#include "support/websocket_test_server.h"

namespace lumora2 {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

constexpr const char* kDrainedSymbol = "SHFE.cu2201";
constexpr const char* kUnaskedSymbol = "SHFE.au2206";

std::string StatusText(const std::string& symbol, const std::string& status) {
  return R"({"aid":"rtn_data","data":[{"trading_status":{")" + symbol + R"(":{"trade_status":")" +
         status + R"("}}}]})";
}

// Waits for what the worker thread does, within a bound a loaded machine keeps.
bool Eventually(const std::function<bool()>& done, milliseconds limit = seconds(20)) {
  const auto end = steady_clock::now() + limit;
  while (!done()) {
    if (steady_clock::now() > end) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

std::shared_ptr<TradingStatusWorker> NewWorker() {
  return std::make_shared<TradingStatusWorker>(std::make_shared<testing::FakeLibrary>(),
                                               fieldlog::DefaultLogger(), "");
}

// Connects the worker to the server and subscribes kDrainedSymbol.
void ConnectAndSubscribe(TradingStatusWorker& worker, const testing::WebsocketTestServer& server) {
  setenv("LUMORA2_TRADING_STATUS_URL", server.Url().c_str(), 1);
  worker.Start(steady_clock::now() + seconds(20));
  unsetenv("LUMORA2_TRADING_STATUS_URL");
  worker.Subscribe(kDrainedSymbol);
}

const std::string& DrainedStatus(const TradingStatusWorker& worker) {
  return worker.Find(kDrainedSymbol)->trade_status;
}

// Text i of n: the last one NOTRADING, the others by turns.
std::string NthStatus(size_t i, size_t n) {
  return i + 1 == n ? "NOTRADING" : i % 2 == 0 ? "AUCTIONORDERING" : "CONTINOUS";
}

TEST(TradingStatusDrain, AStepPastItsDeadlineAppliesOneTextAndTheNextOneTheRest) {
  const size_t kRing = TradingStatusWorker::kRingSlots - 1;
  const struct Case {
    const char* name;
    size_t sent;
  } cases[] = {{"a few texts", 5}, {"more than the ring holds", kRing + 51}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts;
    for (size_t i = 0; i < c.sent; ++i)
      texts.push_back(StatusText(kDrainedSymbol, NthStatus(i, c.sent)));
    testing::WebsocketTestServer server(texts);
    auto worker = NewWorker();
    ConnectAndSubscribe(*worker, server);
    ASSERT_TRUE(Eventually([&] { return worker->TextsReceived() == c.sent; }));
    // The oldest went when the ring was full: the first one kept is applied alone.
    const size_t first_kept = c.sent > kRing ? c.sent - kRing : 0;
    EXPECT_FALSE(worker->ProcessMessages(steady_clock::now() - seconds(1)));
    EXPECT_EQ(DrainedStatus(*worker), NthStatus(first_kept, c.sent));
    EXPECT_TRUE(worker->ProcessMessages(steady_clock::now() + seconds(60)));
    EXPECT_EQ(DrainedStatus(*worker), "NOTRADING");
  }
}

TEST(TradingStatusDrain, ADisconnectIsReportedOnlyOnceTheTextsBeforeItAreApplied) {
  const std::string close_1000 = {'\x88', '\x02', '\x03', '\xe8'};
  const std::string other = StatusText(kUnaskedSymbol, "CONTINOUS");
  {
    SCOPED_TRACE("the status waits behind other texts");
    testing::WebsocketTestServer server({other, other, StatusText(kDrainedSymbol, "NOTRADING")},
                                        nullptr, close_1000);
    auto worker = NewWorker();
    ConnectAndSubscribe(*worker, server);
    ASSERT_TRUE(
        Eventually([&] { return worker->TextsReceived() == 3 && worker->ConnectionEnded(); }));
    // One text applied by a step whose deadline has passed: the status is still to come.
    bool ready = true;
    EXPECT_NO_THROW(ready = worker->StatusReady(kDrainedSymbol, steady_clock::now() - seconds(1)));
    EXPECT_FALSE(ready);
    EXPECT_NO_THROW(ready = worker->StatusReady(kDrainedSymbol));
    EXPECT_TRUE(ready);
    EXPECT_EQ(DrainedStatus(*worker), "NOTRADING");
  }
  {
    SCOPED_TRACE("no status before the close");
    testing::WebsocketTestServer server({other}, nullptr, close_1000);
    auto worker = NewWorker();
    ConnectAndSubscribe(*worker, server);
    ASSERT_TRUE(
        Eventually([&] { return worker->TextsReceived() == 1 && worker->ConnectionEnded(); }));
    try {
      worker->StatusReady(kDrainedSymbol);
      ADD_FAILURE() << "no disconnect reported";
    } catch (const Error& e) {
      EXPECT_NE(
          std::string(e.what()).find("的交易状态之前断开了连接: 服务关闭了连接, 关闭代码 1000"),
          std::string::npos)
          << e.what();
    }
  }
}

// An attempt that ran out of time is given up with its connection: the
// service's late answer and its texts never reach the next connection's
// statuses.
TEST(TradingStatusDrain, NothingOfAnAttemptGivenUpIsApplied) {
  testing::WebsocketTestServer late({StatusText(kDrainedSymbol, "AUCTIONORDERING")});
  late.DelayHandshakes(milliseconds(1000));
  testing::WebsocketTestServer next({});
  auto worker = NewWorker();
  setenv("LUMORA2_TRADING_STATUS_URL", late.Url().c_str(), 1);
  EXPECT_THROW(worker->Start(steady_clock::now() + milliseconds(200)), Error);
  ConnectAndSubscribe(*worker, next);
  // Past the late answer, with room for a loaded machine.
  EXPECT_FALSE(Eventually([&] { return worker->TextsReceived() > 0; }, seconds(3)));
  worker->ProcessMessages();
  EXPECT_EQ(DrainedStatus(*worker), "");
  EXPECT_EQ(late.handshakes(), 1);
}

}  // namespace
}  // namespace lumora2
