/*
 * Checks that trade and account-snapshot history payloads read back as JSON with their exact
 * values, and that the account history service keeps records in time order. The payload tests
 * parse with full precision, so any rounding in the written numbers would fail the exact double
 * comparisons. NaN fields come back as the string "-". The service test appends records of several
 * kinds, queries them whole and by window, then walks them with predicates that pick trades (kind
 * 3) and day snapshots (kind 8).
 */
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "corvlib/account_his_service.h"
#include "exchange/history_payloads.h"

namespace corvlib {
namespace {

using future::AccountHisRecord;

TEST(HistoryPayloads, TradeReadsBackExactly) {
  exchange::SimTrade t;
  t.trade_id = "7";
  t.order_id = "3";
  t.exchange_id = "SHFE";
  t.instrument_id = "cu2201";
  t.direction = exchange::kSell;
  t.offset = exchange::kCloseToday;
  t.volume = 2;
  t.price = 70010.1;
  t.trade_date_time = 1641280500123456789;
  t.commission = 0.1 + 0.2;  // not representable in few digits
  t.seqno = 7;
  rapidjson::Document doc;
  // Full-precision parsing is needed: a faster, lossy parse could change the last bit and fail the
  // exact comparisons below.
  doc.Parse<rapidjson::kParseFullPrecisionFlag>(history::TradePayload("LUMSIM", t).c_str());
  ASSERT_TRUE(doc.IsObject());
  const auto& tr = doc["trade"];
  EXPECT_EQ(tr["seqno"].GetInt(), 7);
  EXPECT_STREQ(tr["user_id"].GetString(), "LUMSIM");
  EXPECT_STREQ(tr["exchange_trade_id"].GetString(), "7");
  EXPECT_STREQ(tr["order_id"].GetString(), "3");
  EXPECT_STREQ(tr["direction"].GetString(), "kSell");
  EXPECT_STREQ(tr["offset"].GetString(), "kCloseToday");
  ASSERT_TRUE(tr["volume"].IsInt());
  EXPECT_EQ(tr["volume"].GetInt(), 2);
  // The nanosecond timestamp is larger than 32 bits, so it must come back as an Int64.
  ASSERT_TRUE(tr["trade_date_time"].IsInt64());
  EXPECT_EQ(tr["trade_date_time"].GetInt64(), 1641280500123456789);
  EXPECT_EQ(tr["price"].GetDouble(), 70010.1);
  EXPECT_EQ(tr["commission"].GetDouble(), 0.1 + 0.2);
  EXPECT_FALSE(tr.HasMember("closed_lots"));  // none taken

  // JSON has no NaN, so an unknown open price is written as the string "-", not as a number.
  t.closed_lots = {{1, 70000.1}, {1, exchange::kNaN}};
  doc.Parse<rapidjson::kParseFullPrecisionFlag>(history::TradePayload("LUMSIM", t).c_str());
  const auto& lots = doc["trade"]["closed_lots"];
  ASSERT_TRUE(lots.IsArray());
  ASSERT_EQ(lots.Size(), 2u);
  EXPECT_EQ(lots[0]["volume"].GetInt(), 1);
  EXPECT_EQ(lots[0]["open_price"].GetDouble(), 70000.1);
  EXPECT_STREQ(lots[1]["open_price"].GetString(), "-");
}

TEST(HistoryPayloads, SnapshotUnderTheAccountKey) {
  exchange::FutureAccountState a;
  a.pre_balance = 10000000;
  a.balance = 10000123.456789012;
  a.available = 1.0 / 3;
  a.risk_ratio = exchange::kNaN;
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseFullPrecisionFlag>(
      history::SnapshotPayload(1641280500000000000, "sim|1", a).c_str());
  ASSERT_TRUE(doc.IsObject());
  EXPECT_EQ(doc["datetime"].GetInt64(), 1641280500000000000);
  const auto& acc = doc["snaps"]["sim|1"]["account"];
  EXPECT_STREQ(acc["user_id"].GetString(), "sim|1");
  EXPECT_STREQ(acc["currency"].GetString(), "CNY");
  EXPECT_EQ(acc["pre_balance"].GetDouble(), 10000000);
  EXPECT_EQ(acc["balance"].GetDouble(), 10000123.456789012);
  EXPECT_EQ(acc["available"].GetDouble(), 1.0 / 3);
  EXPECT_STREQ(acc["risk_ratio"].GetString(), "-");
  // Each of these keys must be written even though the test never sets its field.
  for (const char* key : {"deposit", "withdraw", "close_profit", "commission", "premium",
                          "position_profit", "float_profit", "margin", "frozen_margin",
                          "frozen_commission", "frozen_premium", "market_value"}) {
    EXPECT_TRUE(acc.HasMember(key)) << key;
  }
}

TEST(AccountHisService, QueryAndWalksKeepTimeOrder) {
  AccountHisService his;
  // Arguments are kind, time n and payload. The times rise while the kinds interleave.
  his.Append(8, 100, "open");
  his.Append(3, 200, "t1");
  his.Append(3, 300, "t2");
  his.Append(8, 400, "day1");
  his.Append(5, 450, "other");
  his.Append(3, 500, "t3");
  his.Append(8, 600, "day2");

  std::vector<AccountHisRecord> all;
  his.QueryAccountHis(all, 0, 1000);
  ASSERT_EQ(all.size(), 7u);
  for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].n, all[i].n);
  std::vector<AccountHisRecord> window;
  // Both ends of the window are inclusive: times 200, 300 and 400 give t1, t2 and day1. Time 450
  // falls outside.
  his.QueryAccountHis(window, 200, 400);
  ASSERT_EQ(window.size(), 3u);
  EXPECT_EQ(window.front().payload, "t1");

  std::vector<std::vector<AccountHisRecord>> groups;
  his.ForEachTrade(groups, all, 2,
                   [](const AccountHisRecord&, const AccountHisRecord& r) { return r.kind == 3; });
  std::vector<std::string> trades;
  for (auto& g : groups)
    for (auto& r : g) trades.push_back(r.payload);
  // The trade groups keep time order, so flattening them gives t1, t2, t3.
  EXPECT_EQ(trades, (std::vector<std::string>{"t1", "t2", "t3"}));

  std::vector<std::string> seen;
  std::vector<AccountHisRecord> kept;
  his.ForEachSnapshot(kept, all, 2, [&](const AccountHisRecord&, const AccountHisRecord& r) {
    seen.push_back(r.payload);
    return r.kind == 8;
  });
  // The predicate sees all 7 records, ending with day2. Only the three kind-8 records (open, day1,
  // day2) are kept.
  EXPECT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen.back(), "day2");
  EXPECT_EQ(kept.size(), 3u);
}

}  // namespace
}  // namespace corvlib
