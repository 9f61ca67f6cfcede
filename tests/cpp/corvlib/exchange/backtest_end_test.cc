// The exchange inside a real API object: a LumSim backtest over two trading
// days, from the first step to the finished status.

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "corvlib/account_his_service.h"
#include "corvlib/backtest_service.h"
#include "corvlib/future_commands.h"
#include "corvlib/lum_api.h"
#include "corvlib/md_commands.h"
#include "corvlib/node_db.h"
#include "corvlib/time.h"
#include "engine/engine_extension.h"
#include "support/china_time.h"

namespace corvlib::exchange {
namespace {

using corvlib::testing::At;

std::shared_ptr<future::InsertOrder> MarketOrder(int32_t direction, int32_t offset) {
  auto c = std::make_shared<future::InsertOrder>();
  c->user_key = "bt";
  c->exchange_id = "DCE";
  c->instrument_id = "m2105";
  c->direction = direction;
  c->offset = offset;
  c->volume = 1;
  c->price_type = 1;      // ANY
  c->time_condition = 1;  // IOC
  return c;
}

TEST(ExchangeBacktest, TwoTradingDaysEndFinishedWithAFinalSnapshot) {
  LumApiOptions options;
  options.enabled = true;
  options.backtest =
      md::BackTestService::Create(At("2021/03/01 08:00:00"), At("2021/03/02 15:30:00"));
  auto service = options.backtest;
  auto api = LumApi::Create(options, nullptr);
  api->RunOnce();
  auto login = std::make_shared<future::ReqLogin>("bt");
  login->backend_kind = future::kBackendLocalSim;
  SyncRequest(api, login);
  ASSERT_EQ(login->result_code, 0) << login->result_message;
  auto transfer = std::make_shared<future::TransferMoney>();
  transfer->user_key = "bt";
  transfer->amount = 0;
  SyncRequest(api, transfer);
  auto quotes = std::make_shared<md::SubscribeQuote>();
  quotes->symbols = {"DCE.m2105"};
  SyncRequest(api, quotes);

  int64_t last = service->GetCurrentDateTime();
  bool bought = false, sold = false;
  for (int guard = 0; service->GetStatus() != md::BackTestService::kFinished && guard < 5000;
       ++guard) {
    int64_t now = service->GetCurrentDateTime();
    if (!bought && now >= At("2021/03/01 09:05:00")) {
      auto buy = MarketOrder(0, 0);
      SyncRequest(api, buy);
      EXPECT_EQ(buy->result_code, 0) << buy->result_message;
      bought = true;
    }
    if (!sold && now >= At("2021/03/02 10:00:00")) {
      auto sell = MarketOrder(1, 1);
      SyncRequest(api, sell);
      EXPECT_EQ(sell->result_code, 0) << sell->result_message;
      sold = true;
    }
    if (api->RunOnce() == 0 && service->GetStatus() == md::BackTestService::kRunning) {
      service->UpdateDateTime();
    }
    EXPECT_GE(service->GetCurrentDateTime(), last);
    last = service->GetCurrentDateTime();
  }
  ASSERT_EQ(service->GetStatus(), md::BackTestService::kFinished);
  // At the last event before the end (the day's close): nothing later is applied.
  EXPECT_EQ(service->GetCurrentDateTime(), At("2021/03/02 15:00:00"));

  std::vector<future::AccountHisRecord> his;
  api->GetAccountHisService()->QueryAccountHis(his, 0, INT64_MAX);
  std::vector<int32_t> kinds;
  for (const auto& r : his) kinds.push_back(r.kind);
  // Opening state, the buy, the first settlement, the sell, the last day.
  EXPECT_EQ(kinds, (std::vector<int32_t>{8, 3, 8, 3, 8}));
  rapidjson::Document last_day;
  last_day.Parse<rapidjson::kParseFullPrecisionFlag>(his.back().payload.c_str());
  auto account = api->GetNodeDb()->FindNode<future::Account>("bt|0|CNY")->latest.load();
  const auto& snap = last_day["snaps"]["bt"]["account"];
  EXPECT_EQ(snap["balance"].GetDouble(), account->balance);
  // Ended at 15:30, before the day's settlement: the last day is the account
  // as it stands, not settled.
  EXPECT_EQ(snap["pre_balance"].GetDouble(), account->pre_balance);
  EXPECT_NE(account->pre_balance, account->balance);
  EXPECT_GT(snap["commission"].GetDouble(), 0);  // the sell, as the day closed
  auto date = EpochNanoToLocalDateTime(last_day["datetime"].GetInt64(), 8);
  EXPECT_EQ(date.day, 2);
  api->Stop();
}

}  // namespace
}  // namespace corvlib::exchange
