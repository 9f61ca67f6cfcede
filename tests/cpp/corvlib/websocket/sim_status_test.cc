// The simulated trading-status service: statuses that follow the simulated
// market, and the protocol as the trading-status worker uses it.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>

#include "catalogue/catalogue.h"
#include "corvlib/time.h"
#include "io_thread.h"
#include "market/market.h"
#include "support/china_time.h"
#include "websocket/sim_status_session.h"
#include "websocket/sim_trading_status.h"

namespace corvlib::testing {
namespace {

// symbol -> trade_status of one "rtn_data" text.
std::map<std::string, std::string> StatusesOf(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.c_str());
  std::map<std::string, std::string> statuses;
  EXPECT_EQ(std::string(doc["aid"].GetString()), "rtn_data");
  for (const auto& element : doc["data"].GetArray()) {
    for (const auto& member : element["trading_status"].GetObject()) {
      EXPECT_EQ(std::string(member.value["symbol"].GetString()), member.name.GetString());
      statuses[member.name.GetString()] = member.value["trade_status"].GetString();
    }
  }
  return statuses;
}

TEST(SimTradingStatus, FollowsTradingPeriodsWithSessionsAndTradesAroundTheClockWithout) {
  const int64_t reference = At("2021-12-14 10:00:00");
  MarketConfig sessions;
  sessions.sessions = true;
  MarketConfig around_the_clock;
  around_the_clock.sessions = false;
  SimMarket with(Catalogue::Get(reference), sessions);
  SimMarket without(Catalogue::Get(reference), around_the_clock);
  struct Case {
    const SimMarket* market;
    const char* symbol;
    const char* at;  // China time; 2021-12-14 is a Tuesday
    const char* status;
  };
  const Case cases[] = {
      {&with, "SHFE.cu2201", "2021-12-14 10:00:00", "CONTINOUS"},
      {&with, "SHFE.cu2201", "2021-12-14 09:00:00", "CONTINOUS"},
      {&with, "SHFE.cu2201", "2021-12-14 10:20:00", "NOTRADING"},  // morning break
      {&with, "SHFE.cu2201", "2021-12-14 12:00:00", "NOTRADING"},  // noon
      // The night session opened the trading day: no call auction before the day session.
      {&with, "SHFE.cu2201", "2021-12-14 08:56:00", "NOTRADING"},
      {&with, "SHFE.cu2201", "2021-12-14 08:50:00", "NOTRADING"},
      {&with, "SHFE.cu2201", "2021-12-14 20:54:59", "NOTRADING"},
      {&with, "SHFE.cu2201", "2021-12-14 20:55:00", "AUCTIONORDERING"},
      {&with, "SHFE.cu2201", "2021-12-14 20:58:59", "AUCTIONORDERING"},
      {&with, "SHFE.cu2201", "2021-12-14 20:59:00", "NOTRADING"},        // the auction's matching
      {&with, "SHFE.cu2201", "2021-12-17 20:56:00", "AUCTIONORDERING"},  // Friday, for Monday
      {&with, "CFFEX.IF2112", "2021-12-14 09:25:00", "AUCTIONORDERING"},
      {&with, "CFFEX.IF2112", "2021-12-14 09:29:00", "NOTRADING"},
      {&with, "SSE.600000", "2021-12-14 09:15:00", "AUCTIONORDERING"},
      {&with, "SSE.600000", "2021-12-14 09:25:00", "NOTRADING"},
      {&with, "SZSE.000001", "2021-12-14 09:14:59", "NOTRADING"},
      {&with, "SHFE.cu2201", "2021-12-14 21:30:00", "CONTINOUS"},
      {&with, "SHFE.cu2201", "2021-12-14 13:27:00", "NOTRADING"},  // not a session's first period
      {&with, "SHFE.cu2201", "2021-12-18 10:00:00", "NOTRADING"},  // Saturday
      {&with, "SHFE.cu2201", "2021-12-18 08:57:00", "NOTRADING"},
      {&with, "SHFE.cu2101", "2021-12-14 10:00:00", "NOTRADING"},  // expired
      {&with, "SHFE.xx2201", "2021-12-14 10:00:00", "NOTRADING"},  // unknown
      {&without, "SHFE.cu2201", "2021-12-18 03:00:00", "CONTINOUS"},
      {&without, "SHFE.cu2201", "2021-12-14 12:00:00", "CONTINOUS"},
      {&without, "SHFE.cu2101", "2021-12-14 12:00:00", "NOTRADING"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(websocket::SimTradingStatus(*c.market, c.symbol, At(c.at)), c.status)
        << c.symbol << " at " << c.at << (c.market == &with ? " with sessions" : "");
  }
}

class SimStatusSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("LUMORA2_SIM_SESSIONS", "1", 1);
    MockDateTime(At("2021-12-14 20:57:00"));
  }
  void TearDown() override {
    ClearMockDateTime();
    unsetenv("LUMORA2_SIM_SESSIONS");
  }
};

TEST_F(SimStatusSessionTest, EmptyUrlOpensTheServiceWhichAnswersASubscribeAtOnce) {
  ClientOnWorker worker;
  worker.client->AddHeader("Authorization", "Bearer token");
  worker.client->Connect("");
  worker.Run();
  ASSERT_TRUE(worker.WaitFor([&] { return worker.opened == 1; }));
  worker.client->GetSession()->Send(
      R"({"aid":"subscribe_trading_status", "ins_list":"SHFE.au2202,SHFE.cu2201,SHFE.xx1"})");
  ASSERT_TRUE(worker.WaitFor([&] { return worker.messages.size() == 1; }));
  EXPECT_EQ(StatusesOf(worker.Messages()[0]),
            (std::map<std::string, std::string>{{"SHFE.au2202", "AUCTIONORDERING"},
                                                {"SHFE.cu2201", "AUCTIONORDERING"},
                                                {"SHFE.xx1", "NOTRADING"}}));
  EXPECT_EQ(worker.off_worker, 0);
}

TEST_F(SimStatusSessionTest, HoldsAPeekUntilAListedStatusChanges) {
  ClientOnWorker worker;
  auto handlers = std::make_shared<WebsocketClient::Handlers>();
  handlers->on_message = [&](std::shared_ptr<WebsocketSession>, const std::string& text) {
    {
      std::lock_guard<std::mutex> lock(worker.mutex);
      worker.messages.push_back(text);
    }
    worker.changed.notify_all();
  };
  auto session =
      websocket::StartSimStatusSession(worker.io, handlers, std::chrono::milliseconds(20));
  worker.Run();
  session->Send(R"({"aid":"subscribe_trading_status", "ins_list":"SHFE.cu2201"})");
  ASSERT_TRUE(worker.WaitFor([&] { return worker.messages.size() == 1; }));
  session->Send("not json");
  session->Send(R"({"aid":"peek_message"})");
  // Nothing changes: the peek stays unanswered over many checks.
  EXPECT_FALSE(
      worker.WaitFor([&] { return worker.messages.size() > 1; }, std::chrono::milliseconds(300)));
  MockDateTime(At("2021-12-14 21:00:05"));
  ASSERT_TRUE(worker.WaitFor([&] { return worker.messages.size() == 2; }));
  EXPECT_EQ(StatusesOf(worker.Messages()[1]),
            (std::map<std::string, std::string>{{"SHFE.cu2201", "CONTINOUS"}}));
  // The answer used the peek: the next change waits for the next peek.
  MockDateTime(At("2021-12-15 01:20:00"));  // after the night session
  EXPECT_FALSE(
      worker.WaitFor([&] { return worker.messages.size() > 2; }, std::chrono::milliseconds(200)));
  session->Send(R"({"aid":"peek_message"})");
  ASSERT_TRUE(worker.WaitFor([&] { return worker.messages.size() == 3; }));
  EXPECT_EQ(StatusesOf(worker.Messages()[2]),
            (std::map<std::string, std::string>{{"SHFE.cu2201", "NOTRADING"}}));
}

}  // namespace
}  // namespace corvlib::testing
