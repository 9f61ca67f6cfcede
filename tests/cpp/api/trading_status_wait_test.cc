// The wait for a symbol's first status: a service that stays connected and
// silent runs into the wait limit with the usual time-out text.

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

constexpr const char* kWaitedSymbol = "SHFE.cu2201";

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
  ScopedRunUntilLimit limit(std::chrono::milliseconds(300));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::WebsocketTestServer server(c.greetings);
    setenv("LUMORA2_TRADING_STATUS_URL", server.Url().c_str(), 1);
    auto library = std::make_shared<testing::FakeLibrary>();
    auto worker = std::make_shared<TradingStatusWorker>(library, fieldlog::DefaultLogger(), "");
    worker->Start()->Subscribe(kWaitedSymbol);
    std::string raised;
    try {
      RunUntil(library, [&] { return worker->StatusReady(kWaitedSymbol); });
    } catch (const Error& e) {
      raised = e.what();
    }
    EXPECT_EQ(raised, c.error == nullptr ? "" : c.error);
    unsetenv("LUMORA2_TRADING_STATUS_URL");
  }
}

}  // namespace
}  // namespace lumora2
