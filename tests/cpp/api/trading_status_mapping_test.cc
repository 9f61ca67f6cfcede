// How the trading-status worker stores the texts the service sends, for an
// instrument with and without a snapshot from the step before.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/trading_status_worker.h"
#include "base/fieldlog.h"
#include "corvlib/records.h"
#include "support/fake_library.h"

namespace lumora2 {
namespace {

constexpr const char* kSymbol = "SHFE.cu2201";

std::string RtnData(const std::string& status) {
  return std::string(R"({"aid":"rtn_data","data":[{"trading_status":{")") + kSymbol +
         R"(":{"symbol":")" + kSymbol + R"(","trade_status":")" + status + R"("}}}]})";
}

std::shared_ptr<corvlib::md::Instrument> Instrument() {
  auto record = std::make_shared<corvlib::md::Instrument>();
  record->symbol = kSymbol;
  record->exchange_id = "SHFE";
  record->instrument_id = "cu2201";
  return record;
}

TEST(TradingStatusMapping, BeforeTradingIsAuctionOnlyWithAPreviousSnapshot) {
  enum class Node { kAbsent, kCurrentOnly, kWithPrevious };
  struct Case {
    const char* name;
    Node node;
    const char* received;
    const char* stored;
  };
  const Case cases[] = {
      {"no node", Node::kAbsent, "BEFORETRADING", "NOTRADING"},
      {"first snapshot only", Node::kCurrentOnly, "BEFORETRADING", "NOTRADING"},
      {"through two steps", Node::kWithPrevious, "BEFORETRADING", "AUCTIONORDERING"},
      {"auction, first snapshot only", Node::kCurrentOnly, "AUCTIONORDERING", "AUCTIONORDERING"},
      {"continuous, no node", Node::kAbsent, "CONTINOUS", "CONTINOUS"},
      {"closed, through two steps", Node::kWithPrevious, "CLOSE", "NOTRADING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto library = std::make_shared<testing::FakeLibrary>();
    if (c.node != Node::kAbsent) {
      library->File(Instrument());
      auto node = library->GetNodeDb()->FindNode<corvlib::md::Instrument>(kSymbol);
      ASSERT_NE(node, nullptr);
      ASSERT_EQ(node->previous.load(), nullptr);
      if (c.node == Node::kWithPrevious) node->previous = Instrument();
    }
    auto worker = std::make_shared<TradingStatusWorker>(library, fieldlog::DefaultLogger(), "");
    worker->Subscribe(kSymbol);
    worker->ParseMessage(RtnData(c.received));
    EXPECT_EQ(worker->Find(kSymbol)->trade_status, c.stored);
  }
}

// A failed connection names the service, never its user information, and
// the cause when known.
TEST(TradingStatusWorkerTest, ConnectFailureNamesTheServiceMaskedAndTheCause) {
  const std::string advice = ", 请检查网络是否正常或 LUMORA2_TRADING_STATUS_URL 设置是否正确.";
  EXPECT_EQ(TradingStatusWorker::ConnectFailedText("wss://status.example.com/ws", ""),
            "交易状态服务 wss://status.example.com/ws 连接失败" + advice);
  EXPECT_EQ(
      TradingStatusWorker::ConnectFailedText("wss://user:secret@status.example.com/ws",
                                             "certificate verify failed"),
      "交易状态服务 wss://***@status.example.com/ws 连接失败 (certificate verify failed)" + advice);
  EXPECT_EQ(TradingStatusWorker::ConnectFailedText("", ""),
            "交易状态服务 (本地模拟服务) 连接失败" + advice);
}

}  // namespace
}  // namespace lumora2
