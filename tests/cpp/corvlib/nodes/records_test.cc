#include "corvlib/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace corvlib {
namespace {

struct KeyCase {
  std::string what;
  std::string key;
  std::string expected;
};

std::vector<KeyCase> KeyCases() {
  future::Order fo;
  fo.user_id = "acc";
  fo.order_id = "o1";
  security::Order so;
  so.account_key = "sacc";
  so.user_id = "shown";
  so.order_id = "o2";
  future::Position fp;
  fp.user_id = "acc";
  fp.unit_id = 7;
  fp.exchange_id = "SHFE";
  fp.instrument_id = "cu2201";
  future::Position fp_empty;
  fp_empty.user_id = "acc";
  security::Position sp;
  sp.account_key = "sacc";
  sp.exchange_id = "SSE";
  sp.instrument_id = "600000";
  future::Trade ft;
  ft.user_id = "acc";
  ft.exchange_trade_id = "t9";
  security::Trade st;
  st.account_key = "sacc";
  st.trade_id = "internal";
  st.exchange_trade_id = "t8";
  future::Account fa;
  fa.user_id = "acc";
  fa.unit_id = 3;
  security::Account sa;
  sa.account_key = "sacc";
  md::Instrument ins;
  ins.symbol = "SHFE.cu2201";
  future::InstrumentRate rate;
  rate.account_key = "acc";
  rate.instrument_id = "cu2201";
  future::Login fl;
  fl.account_key = "acc";
  return {
      {"future order", RecordKey(fo), "acc|o1"},
      {"security order keys by account key", RecordKey(so), "sacc|o2"},
      {"future position", RecordKey(fp), "acc|7|SHFE.cu2201"},
      {"future position, unit 0, empty codes", RecordKey(fp_empty), "acc|0|."},
      {"security position", RecordKey(sp), "sacc|SSE.600000"},
      {"future trade", RecordKey(ft), "acc|t9"},
      {"security trade by exchange trade id", RecordKey(st), "sacc|t8"},
      {"future account", RecordKey(fa), "acc|3|CNY"},
      {"security account", RecordKey(sa), "sacc|CNY"},
      {"instrument", RecordKey(ins), "SHFE.cu2201"},
      {"rate", RecordKey(rate), "acc|cu2201"},
      {"login", RecordKey(fl), "acc"},
      {"md session", RecordKey(md::Session{}), "md_session"},
      {"symbol of position", JoinSymbol(fp), "SHFE.cu2201"},
      {"symbol of empty codes", JoinSymbol(security::Position{}), "."},
      {"symbol of order", JoinSymbol(fo), "."},
  };
}

TEST(RecordKeys, Table) {
  for (const auto& c : KeyCases()) EXPECT_EQ(c.key, c.expected) << c.what;
}

TEST(Records, FreshFutureOrderHasOutOfTableEnumsAndAliveStatus) {
  auto o = MakeFutureOrder();
  EXPECT_EQ(o->direction, 2);
  EXPECT_EQ(o->offset, 6);
  EXPECT_EQ(o->price_type, 4);
  EXPECT_EQ(o->volume_condition, 3);
  EXPECT_EQ(o->time_condition, 7);
  EXPECT_EQ(o->status, future::kAlive);
  EXPECT_EQ(o->order_type, 1);
  EXPECT_EQ(o->trade_type, 6);
  EXPECT_FALSE(o->is_local);
  EXPECT_EQ(o->limit_price, 0.0);
  EXPECT_EQ(o->unit_id, 0);
  EXPECT_TRUE(o->user_id.empty() && o->order_id.empty() && o->last_msg.empty());
  EXPECT_TRUE(o->trades.empty());
  EXPECT_EQ(o->instrument.node, nullptr);
}

TEST(Records, FreshSecurityOrderAndPosition) {
  auto o = MakeSecurityOrder();
  EXPECT_EQ(o->direction, 2);
  EXPECT_EQ(o->price_type, 2);
  EXPECT_EQ(o->status, 0);
  auto p = MakeSecurityPosition();
  EXPECT_TRUE(std::isnan(p->last_price));
  EXPECT_EQ(p->volume, 0);
  EXPECT_EQ(p->cost, 0.0);
}

TEST(Records, FreshFuturePositionSidesAndSums) {
  auto p = MakeFuturePosition();
  EXPECT_TRUE(std::isnan(p->last_price));
  const int expected[4][2] = {{0, 0}, {0, 2}, {1, 0}, {1, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p->sides[i].direction, expected[i][0]) << i;
    EXPECT_EQ(p->sides[i].side_code, expected[i][1]) << i;
    EXPECT_EQ(p->sides[i].open_price, 0.0) << i;
  }
  EXPECT_EQ(future::PositionSide().direction, 2);
  EXPECT_EQ(future::PositionSide().side_code, 0);

  future::Position q = *p;
  q.sides[0].volume_today = 3;
  q.sides[1].volume_his = 2;
  q.sides[2].volume_his = 1;
  q.sides[3].volume_today = 10;
  EXPECT_EQ(q.volume_long(), 5);
  EXPECT_EQ(q.volume_short(), 11);
  EXPECT_EQ(q.pos(), -6);
}

TEST(Records, InstrumentPricesStartNaN) {
  md::Instrument i;
  EXPECT_TRUE(std::isnan(i.last_price));
  EXPECT_TRUE(std::isnan(i.ask_price[0]));
  EXPECT_TRUE(std::isnan(i.bid_price[9]));
  EXPECT_EQ(i.ask_volume[0], 0);
  EXPECT_EQ(i.volume_multiple, 0.0);
}

TEST(Records, TradeCopySharesHandlesAndMoveEmptiesTexts) {
  future::Trade t;
  t.user_id = "a long account key that does not fit the small buffer";
  t.exchange_trade_id = "t1";
  t.volume = 4;
  t.price = 101.5;
  t.commission = 2.5;
  t.seqno = 9;
  t.unit_id = 2;
  t.instrument.key = "SHFE.cu2201";
  t.instrument.node = std::make_shared<ContentNode<md::Instrument>>();

  future::Trade copy(t);
  EXPECT_EQ(copy.user_id, t.user_id);
  EXPECT_EQ(copy.instrument.node, t.instrument.node);
  EXPECT_EQ(t.instrument.node.use_count(), 2);

  future::Trade moved(std::move(t));
  EXPECT_EQ(moved.user_id, copy.user_id);
  EXPECT_EQ(moved.exchange_trade_id, "t1");
  EXPECT_TRUE(t.user_id.empty());  // NOLINT: inspecting the moved-from record
  EXPECT_TRUE(t.exchange_trade_id.empty());
  EXPECT_TRUE(t.instrument.key.empty());
  EXPECT_EQ(t.instrument.node, nullptr);
  EXPECT_EQ(t.volume, 4);
  EXPECT_EQ(t.price, 101.5);
  EXPECT_EQ(t.commission, 2.5);
  EXPECT_EQ(t.seqno, 9);
  EXPECT_EQ(t.unit_id, 2);
}

// A record that logs its own destruction.
struct Tracked {
  std::vector<std::string>* log;
  std::string name;
  ~Tracked() { log->push_back(name); }
};

TEST(ContentNode, ReleasesHandlesFifthFirstAndKeepsSharedValues) {
  std::vector<std::string> log;
  auto shared = std::make_shared<Tracked>(Tracked{&log, "shared"});
  std::weak_ptr<Tracked> watch = shared;
  {
    auto node = std::make_shared<ContentNode<Tracked>>();
    node->latest = std::make_shared<Tracked>(Tracked{&log, "latest"});
    node->seen = std::make_shared<Tracked>(Tracked{&log, "seen"});
    node->current = shared;
    node->previous = std::make_shared<Tracked>(Tracked{&log, "previous"});
    node->extra = std::make_shared<Tracked>(Tracked{&log, "extra"});
    log.clear();  // the temporaries above logged too
    auto other = std::make_shared<ContentNode<Tracked>>();
    other->latest = shared;
    shared.reset();
    node.reset();
    EXPECT_FALSE(watch.expired());  // still held by the other node
  }
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(log, (std::vector<std::string>{"extra", "previous", "seen", "latest", "shared"}));
}

TEST(ContentNode, HandleReadsAndExchanges) {
  ContentNode<int> node;
  EXPECT_FALSE(node.latest);
  EXPECT_EQ(node.latest.load(), nullptr);
  node.latest = std::make_shared<int>(1);
  std::shared_ptr<int> read = node.latest;
  EXPECT_EQ(*read, 1);
  auto old = node.latest.exchange(std::make_shared<int>(2));
  EXPECT_EQ(*old, 1);
  EXPECT_EQ(*node.latest.load(), 2);
  node.latest.reset();
  EXPECT_FALSE(node.latest);
}

}  // namespace
}  // namespace corvlib
