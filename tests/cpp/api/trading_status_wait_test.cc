// The wait for a symbol's first status: a service that stays connected and
// silent runs into the wait limit with the usual time-out text, and the one
// limit counts from the call, however long connecting took.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>

#include "api/trading_status_worker.h"
#include "base/error.h"
#include "base/fieldlog.h"
#include "pyglue/wait.h"
#include "support/fake_library.h"
#include "support/websocket_test_server.h"

namespace lumora2 {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr const char* kWaitedSymbol = "SHFE.cu2201";

// What AwaitStatus raised (empty when it returned), and how long it took.
struct Awaited {
  std::string raised;
  steady_clock::duration took;
};

Awaited AwaitWithinTheLimit(const testing::WebsocketTestServer& server) {
  setenv("LUMORA2_TRADING_STATUS_URL", server.Url().c_str(), 1);
  auto library = std::make_shared<testing::FakeLibrary>();
  auto worker = std::make_shared<TradingStatusWorker>(library, fieldlog::DefaultLogger(), "");
  Awaited awaited;
  const auto start = steady_clock::now();
  try {
    worker->AwaitStatus(kWaitedSymbol, start + RunUntilLimit());
  } catch (const Error& e) {
    awaited.raised = e.what();
  }
  awaited.took = steady_clock::now() - start;
  unsetenv("LUMORA2_TRADING_STATUS_URL");
  return awaited;
}

TEST(TradingStatusWait, ASilentServiceEndsWithTheTimeOutAndAnAnsweringOneWithTheStatus) {
  struct Case {
    const char* name;
    std::vector<std::string> greetings;
    const char* error;  // null: the status arrives
  };
  const std::string status = std::string(R"({"aid":"rtn_data","data":[{"trading_status":{")") +
                             kWaitedSymbol + R"(":{"trade_status":"CONTINOUS"}}}]})";
  const Case cases[] = {
      {"connected and silent", {}, kWaitTimeoutMessage},
      {"answering", {status}, nullptr},
  };
  ScopedRunUntilLimit limit(milliseconds(300));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WebsocketTestServer server(c.greetings);
    EXPECT_EQ(AwaitWithinTheLimit(server).raised, c.error == nullptr ? "" : c.error);
  }
}

// The time spent connecting counts against the limit: a service that answers
// the handshake late and then stays silent raises when the limit from the
// call is up, not a whole limit after the handshake.
TEST(TradingStatusWait, OneLimitFromTheCallCoversALateHandshakeAndTheFirstStatus) {
  const auto kLimit = milliseconds(3000);
  ScopedRunUntilLimit limit(kLimit);
  testing::WebsocketTestServer server({});
  server.DelayHandshakes(milliseconds(2000));
  const Awaited awaited = AwaitWithinTheLimit(server);
  EXPECT_EQ(awaited.raised, kWaitTimeoutMessage);
  EXPECT_GE(awaited.took, kLimit);
  // A fresh limit after the handshake would end at 5 s; late by a loaded
  // machine's second or so is no fault.
  EXPECT_LT(awaited.took, kLimit + milliseconds(1500));
}

// A handshake that does not end within the limit fails the connection with
// a time-out as its cause.
TEST(TradingStatusWait, AHandshakeBeyondTheLimitFailsTheConnectionAsTimedOut) {
  ScopedRunUntilLimit limit(milliseconds(300));
  testing::WebsocketTestServer server({});
  server.DelayHandshakes(milliseconds(3000));
  const Awaited awaited = AwaitWithinTheLimit(server);
  EXPECT_NE(awaited.raised.find("连接失败 (连接超时)"), std::string::npos) << awaited.raised;
  EXPECT_LT(awaited.took, milliseconds(2000));  // not the handshake's 3 s
}

}  // namespace
}  // namespace lumora2
