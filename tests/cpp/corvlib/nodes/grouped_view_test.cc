/*
 * Tests the helpers that sum futures position sides and merge text fields, then grouped views that
 * fold member records into one aggregate record per group key. On each put a grouped view takes
 * the member's old value out of its group and adds the new one, swapping in a new aggregate record
 * rather than editing the old one. A member failing the filter or being removed is only
 * subtracted. A key equal to the member's own record key files the database node itself instead of
 * an aggregate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "corvlib/node_db.h"
#include "node_test_util.h"
#include "nodes/position_sides.h"

namespace corvlib {
namespace {

using testing::LongPosition;
using testing::Order;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a buy side on the first side code. Its price weight is today plus history volume, so
// Side(1, 1, 100, 99) weighs 2 contracts.
future::PositionSide Side(int today, int his, double open, double position, double margin = 0) {
  future::PositionSide s(future::kBuy, future::kSideFirst);
  s.volume_today = today;
  s.volume_his = his;
  s.open_price = open;
  s.position_price = position;
  s.margin = margin;
  return s;
}

// One AccumulateSide call per row: target, source, sign, prices after.
struct SideCase {
  const char* what;
  future::PositionSide target;
  future::PositionSide source;
  int sign;
  double open;
  double position;
};

TEST(PositionSides, AccumulateSidePrices) {
  // Prices are weighted by today plus history volume. In "weighted", (2*100 + 2*110) / 4 = 105 and
  // (2*99 + 2*109) / 4 = 104. In "remove back", (4*105 - 2*110) / 2 = 100. A resulting volume of
  // zero resets both prices to 0. A source whose open price is NaN, 0 or 1e-6 leaves the target's
  // prices as they were.
  const SideCase cases[] = {
      {"into empty", Side(0, 0, 0, 0), Side(1, 1, 100, 99), +1, 100, 99},
      {"weighted", Side(1, 1, 100, 99), Side(2, 0, 110, 109), +1, 105, 104},
      {"remove back", Side(3, 1, 105, 104), Side(2, 0, 110, 109), -1, 100, 99},
      {"volume to zero", Side(2, 0, 105, 104), Side(2, 0, 110, 109), -1, 0, 0},
      {"source NaN keeps prices", Side(2, 0, 100, 99), Side(1, 0, kNaN, kNaN), +1, 100, 99},
      {"source 0 keeps prices", Side(2, 0, 100, 99), Side(1, 0, 0, 0), +1, 100, 99},
      {"source below threshold", Side(2, 0, 100, 99), Side(1, 0, 1e-6, 1), +1, 100, 99},
      {"source NaN but zero volume", Side(1, 0, 100, 99), Side(1, 0, kNaN, kNaN), -1, 0, 0},
      // the group had no price: it takes the member's, with the sign
      {"target 0, removing", Side(5, 0, 0, 0), Side(1, 0, 100, 99), -1, -100, -99},
  };
  for (const auto& c : cases) {
    auto t = c.target;
    AccumulateSide(t, c.source, c.sign);
    EXPECT_DOUBLE_EQ(t.open_price, c.open) << c.what;
    EXPECT_DOUBLE_EQ(t.position_price, c.position) << c.what;
  }
}

TEST(PositionSides, AccumulateSideVolumesAndAmountsButNotCodesOrCosts) {
  future::PositionSide t(future::kSell, future::kSideSecond);
  t.open_cost = 7;
  future::PositionSide s;
  s.volume_yd = 1;
  s.volume_today = 2;
  s.volume_his = 3;
  s.volume_spare = 4;
  s.volume_frozen_today = 5;
  s.volume_frozen_his = 6;
  s.float_profit = 1.5;
  s.position_profit = 2.5;
  s.close_profit = 3.5;
  s.margin = 4.5;
  s.market_value = 5.5;
  s.amount_spare_1 = 6.5;
  s.amount_spare_2 = 7.5;
  s.open_cost = 100;
  s.position_cost = 100;
  // +1, +1 and -1 leave one copy of the source summed in, so each total equals the source's own:
  // 1+2+3 = 6, 4+5+6 = 15, 1.5+2.5+3.5 = 7.5 and 4.5+5.5+6.5+7.5 = 24.
  AccumulateSide(t, s, +1);
  AccumulateSide(t, s, +1);
  AccumulateSide(t, s, -1);
  EXPECT_EQ(t.direction, future::kSell);
  EXPECT_EQ(t.side_code, future::kSideSecond);
  // Costs are not summed: open_cost keeps its 7 and position_cost stays 0, though the source
  // carried 100 in both.
  EXPECT_EQ(t.open_cost, 7);
  EXPECT_EQ(t.position_cost, 0);
  EXPECT_EQ(t.volume_yd + t.volume_today + t.volume_his, 6);
  EXPECT_EQ(t.volume_spare + t.volume_frozen_today + t.volume_frozen_his, 15);
  EXPECT_DOUBLE_EQ(t.float_profit + t.position_profit + t.close_profit, 7.5);
  EXPECT_DOUBLE_EQ(t.margin + t.market_value + t.amount_spare_1 + t.amount_spare_2, 24);
}

TEST(PositionSides, MergeTextOrDash) {
  struct {
    std::string target, source, expected;
  } cases[] = {
      {"", "cu", "cu"}, {"cu", "cu", "cu"}, {"cu", "al", "-"}, {"-", "cu", "-"}, {"cu", "", "-"}};
  for (auto& c : cases) {
    MergeTextOrDash(c.target, c.source);
    EXPECT_EQ(c.target, c.expected);
  }
}

TEST(PositionSides, MergedPositionKeepsItsInstrumentHandle) {
  auto ins_a = std::make_shared<ContentNode<md::Instrument>>();
  auto ins_b = std::make_shared<ContentNode<md::Instrument>>();
  future::Position group;
  auto a = LongPosition("acc", "cu2201", 1, 100);
  a->instrument = ins_a;
  auto b = LongPosition("acc", "al2201", 1, 100);
  b->instrument = ins_b;
  AccumulatePosition(group, *a, +1);
  EXPECT_EQ(group.instrument, ins_a);
  AccumulatePosition(group, *b, +1);
  // The second member's other instrument turns symbol and instrument_id into dashes, while the
  // handle stays ins_a from the first member.
  EXPECT_EQ(group.symbol, "-");
  EXPECT_EQ(group.instrument_id, "-");
  EXPECT_EQ(group.instrument, ins_a);
  EXPECT_TRUE(std::isnan(group.last_price));  // the price field is left alone
}

// Groups futures positions by instrument; a record whose group key is its
// own key stands alone.
struct GroupedPositions : ::testing::Test {
  NodeDb db;
  // Only records with unit_id zero or above pass. Members are keyed "G:" plus their exchange.
  // Instrument "alone" keeps its own record key, so it is filed itself.
  std::shared_ptr<NodeDbView<future::Position>> view = db.CreateGroupedView<future::Position>(
      [](std::shared_ptr<future::Position> p) { return p->unit_id >= 0; },
      [](std::shared_ptr<future::Position> p) {
        return p->instrument_id == "alone" ? RecordKey(*p) : "G:" + p->exchange_id;
      });

  // Reads long1 of the group's current aggregate. at() throws if the view has no such key, so
  // these reads also show that emptied groups stay in the view.
  const future::PositionSide& Long(const std::string& group) {
    return view->nodes().at(group)->latest.load()->sides[future::Position::kLong1];
  }
};

TEST_F(GroupedPositions, AddAndRemoveMembers) {
  db.PutNode(LongPosition("a", "cu2201", 2, 100));
  EXPECT_EQ(Long("G:SHFE").volume_today, 2);
  EXPECT_DOUBLE_EQ(Long("G:SHFE").open_price, 100);
  db.PutNode(LongPosition("b", "cu2201", 2, 110));
  // LongPosition sets margin 10 per contract, so two members of 2 give 40, and opens of 100 and
  // 110 average to 105.
  EXPECT_DOUBLE_EQ(Long("G:SHFE").open_price, 105);
  EXPECT_DOUBLE_EQ(Long("G:SHFE").margin, 40);
  auto group = view->nodes().at("G:SHFE");
  EXPECT_EQ(group->seen.load(), group->latest.load());
  EXPECT_EQ(view->nodes().size(), 1u);  // members are not filed themselves

  // leaving the view (filter false) only takes the member out of its group
  // (unit -1 fails the filter; put under b's old key, as the library would)
  auto b_key = RecordKey(*LongPosition("b", "cu2201", 2, 110));
  view->impl()->changed.clear();
  db.PutNode(b_key, LongPosition("b", "cu2201", 2, 110, /*unit=*/-1));
  EXPECT_EQ(Long("G:SHFE").volume_today, 2);
  EXPECT_DOUBLE_EQ(Long("G:SHFE").open_price, 100);
  EXPECT_EQ(view->impl()->changed.size(), 1u);
  EXPECT_EQ(view->impl()->changed.count("G:SHFE"), 1u);

  // A zero volume and price still give a's record key, since removal empties the group.
  db.RemoveNode<future::Position>(RecordKey(*LongPosition("a", "cu2201", 0, 0)));
  // The group stays in the view with volume 0 and its open price reset to 0.
  EXPECT_EQ(Long("G:SHFE").volume_today, 0);
  EXPECT_DOUBLE_EQ(Long("G:SHFE").open_price, 0);
}

// The put sets `seen` only after the grouped views ran, so the old value is
// what comes out of the group.
TEST_F(GroupedPositions, AChangedMemberIsTakenOutWithItsOldValue) {
  auto old_value = LongPosition("a", "cu2201", 2, 100);
  db.PutNode(old_value);
  auto group = view->nodes().at("G:SHFE");
  auto first_aggregate = group->latest.load();
  db.PutNode(LongPosition("a", "cu2201", 5, 120));
  // The old 2 at 100 is taken out and 5 at 120 put in, so the group shows exactly the new value.
  EXPECT_EQ(Long("G:SHFE").volume_today, 5);
  EXPECT_DOUBLE_EQ(Long("G:SHFE").open_price, 120);
  EXPECT_EQ(view->nodes().at("G:SHFE"), group);      // same group node
  EXPECT_NE(group->latest.load(), first_aggregate);  // aggregate replaced, not changed
  EXPECT_EQ(first_aggregate->sides[0].volume_today, 2);
}

TEST_F(GroupedPositions, MemberChangingGroupsReportsOldThenNew) {
  auto a = LongPosition("a", "cu2201", 2, 100);
  db.PutNode(a);
  view->impl()->changed.clear();
  auto moved = LongPosition("a", "cu2201", 2, 100);
  moved->exchange_id = "DCE";  // another group, same database key
  // Under a's existing key, the other exchange moves the member from G:SHFE to G:DCE, and both
  // groups are reported.
  db.PutNode(RecordKey(*a), moved);
  EXPECT_EQ(Long("G:SHFE").volume_today, 0);
  EXPECT_EQ(Long("G:DCE").volume_today, 2);
  EXPECT_EQ(view->impl()->changed.size(), 2u);
}

TEST_F(GroupedPositions, LongAndShortSidesAreSummedApart) {
  auto short_only = MakeFuturePosition();
  short_only->user_id = "b";
  short_only->exchange_id = "SHFE";
  short_only->instrument_id = "cu2201";
  auto& s = short_only->sides[future::Position::kShort1];
  s.volume_his = 3;
  s.open_price = 90;
  s.position_price = 95;
  db.PutNode(LongPosition("a", "cu2201", 1, 100));
  db.PutNode(short_only);
  auto aggregate = view->nodes().at("G:SHFE")->latest.load();
  const auto& long1 = aggregate->sides[future::Position::kLong1];
  const auto& short1 = aggregate->sides[future::Position::kShort1];
  EXPECT_EQ(long1.volume_today, 1);
  EXPECT_DOUBLE_EQ(long1.open_price, 100);
  EXPECT_EQ(short1.volume_his, 3);
  EXPECT_DOUBLE_EQ(short1.open_price, 90);
  EXPECT_DOUBLE_EQ(short1.position_price, 95);
  EXPECT_EQ(short1.direction, future::kSell);
  EXPECT_EQ(aggregate->volume_long(), 1);
  EXPECT_EQ(aggregate->volume_short(), 3);
  // pos() here is long minus short: 1 - 3 = -2.
  EXPECT_EQ(aggregate->pos(), -2);
}

TEST_F(GroupedPositions, DifferentInstrumentsMergeToDashAndStaySo) {
  db.PutNode(LongPosition("a", "cu2201", 1, 100));
  // Another contract gives a second member node with its own record key in the same group.
  auto b = db.PutNode(LongPosition("a", "cu2205", 1, 100));
  auto aggregate = view->nodes().at("G:SHFE")->latest.load();
  EXPECT_EQ(aggregate->instrument_id, "-");
  EXPECT_EQ(aggregate->symbol, "-");
  EXPECT_EQ(aggregate->user_id, "a");
  // Removing cu2205 does not bring cu2201 back, because the group keeps the dash.
  db.RemoveNode<future::Position>(RecordKey(*b->latest.load()));
  EXPECT_EQ(view->nodes().at("G:SHFE")->latest.load()->instrument_id, "-");
}

TEST_F(GroupedPositions, OwnKeyStandsAloneWithoutCallbacks) {
  int calls = 0;
  view->AddOnChange("n", [&](NodePtr<future::Position>) { ++calls; });
  // The database node itself is filed under its own key and is recorded in changed, but no
  // on_change entry runs for it.
  auto node = db.PutNode(LongPosition("a", "alone", 1, 100));
  auto own = RecordKey(*node->latest.load());
  EXPECT_EQ(view->nodes().at(own), node);
  EXPECT_EQ(view->impl()->changed.at(own), node);
  EXPECT_EQ(calls, 0);
}

TEST_F(GroupedPositions, ExistingRecordsJoinWhenTheViewIsMade) {
  NodeDb other;
  other.PutNode(LongPosition("a", "cu2201", 2, 100));
  other.PutNode(LongPosition("b", "cu2201", 2, 110));
  // With a null filter, the view is filled from both existing members: volume 2 + 2 = 4 and open
  // (200 + 220) / 4 = 105. Filling reports nothing in changed.
  auto late = other.CreateGroupedView<future::Position>(
      nullptr, [](std::shared_ptr<future::Position> p) { return p->exchange_id; });
  auto aggregate = late->nodes().at("SHFE")->latest.load();
  EXPECT_EQ(aggregate->sides[0].volume_today, 4);
  EXPECT_DOUBLE_EQ(aggregate->sides[0].open_price, 105);
  EXPECT_TRUE(late->impl()->changed.empty());
  // the members' seen values were left in place
  EXPECT_TRUE(other.FindNode<future::Position>("a|0|SHFE.cu2201")->seen.load());
}

TEST(GroupedOrders, GroupKeepsTheDefaultRecordRenewedAtEachChange) {
  NodeDb db;
  auto view = db.CreateGroupedView<future::Order>(
      nullptr, [](std::shared_ptr<future::Order> o) { return "all"; });
  db.PutNode(Order("acc", "1"));
  auto group = view->nodes().at("all");
  // The group record is not copied from the member: order_id stays empty, and each put swaps in a
  // new record object that is reported.
  auto first = group->latest.load();
  EXPECT_EQ(first->direction, 2);
  EXPECT_TRUE(first->order_id.empty());
  view->impl()->changed.clear();
  db.PutNode(Order("acc", "2"));
  EXPECT_NE(group->latest.load(), first);
  EXPECT_TRUE(group->latest.load()->order_id.empty());
  EXPECT_EQ(view->impl()->changed.count("all"), 1u);

  auto stock = db.CreateGroupedView<security::Position>(
      nullptr, [](std::shared_ptr<security::Position>) { return "all"; });
  auto p = MakeSecurityPosition();
  p->account_key = "s";
  db.PutNode(p);
  EXPECT_TRUE(std::isnan(stock->nodes().at("all")->latest.load()->last_price));
}

}  // namespace
}  // namespace corvlib
