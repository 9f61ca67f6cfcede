/*
 * Tests the node database. PutNode files a record under its record key, reusing one node per key
 * and replacing its latest value. It then tells plain views in creation order, then cached views
 * by id, and sets seen only afterwards. Other tests cover exact-key lookup, the null record,
 * pruning of dead views, the id cache of shared view impls, removal, the library's update walk
 * over changed sets, the bounded log and node lifetime.
 */
#include "corvlib/node_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node_test_util.h"

namespace corvlib {
namespace {

using testing::LongPosition;
using testing::Order;

TEST(NodeDb, TypeIndexesOfTheMainAndTradingUnitDatabases) {
  EXPECT_EQ(NodeDb::kTypeIndex<md::Instrument>, 1u);
  EXPECT_EQ(NodeDb::kTypeIndex<md::Session>, 2u);
  EXPECT_EQ(NodeDb::kTypeIndex<future::Login>, 4u);
  EXPECT_EQ(NodeDb::kTypeIndex<future::Order>, 7u);
  EXPECT_EQ(NodeDb::kTypeIndex<future::InstrumentRate>, 9u);
  EXPECT_EQ(NodeDb::kTypeIndex<future::Notice>, 13u);
  EXPECT_EQ(NodeDb::kTypeIndex<security::Login>, 17u);
  EXPECT_EQ(NodeDb::kTypeIndex<security::Account>, 21u);
  // Each database numbers its types on its own, so future::Position can be 2 in the trading-unit
  // database while md::Session is 2 in the main one.
  EXPECT_EQ(TradingUnitNodeDb::kTypeIndex<future::Position>, 2u);
  EXPECT_EQ(TradingUnitNodeDb::kTypeIndex<future::Account>, 5u);
}

TEST(NodeDb, PutFilesUnderRecordKeyAndReusesTheNode) {
  NodeDb db;
  auto first = Order("acc", "1");
  auto node = db.PutNode(first);
  ASSERT_TRUE(node);
  // The record key of user acc, order 1 is acc|1.
  EXPECT_EQ(db.FindNode<future::Order>("acc|1"), node);
  EXPECT_EQ(node->latest.load(), first);
  EXPECT_EQ(node->seen.load(), first);
  // only the library sets these
  EXPECT_FALSE(node->current);
  EXPECT_FALSE(node->previous);
  EXPECT_FALSE(node->extra);

  auto second = Order("acc", "1", future::kFinished);
  // A second put under the same key returns the same node and swaps in the new value.
  EXPECT_EQ(db.PutNode(second), node);
  EXPECT_EQ(node->latest.load(), second);
  EXPECT_EQ(node->seen.load(), second);
  EXPECT_EQ(first->status, future::kAlive);  // the stored value was not changed
  EXPECT_EQ(db.Replica().Map<future::Order>().size(), 1u);
  // One map entry remains, and the node is marked in the replica's changed set for the update step
  // to walk.
  EXPECT_EQ(db.Replica().Changed<future::Order>().count(node), 1u);
}

TEST(NodeDb, FindNeedsTheExactKey) {
  NodeDb db;
  db.PutNode(Order("acc", "a1"));
  // Case changes, surrounding spaces, a shorter key and the empty key all miss.
  for (const char* key : {"ACC|a1", "acc|A1", "acc|a1 ", " acc|a1", "acc|a", ""}) {
    EXPECT_FALSE(db.FindNode<future::Order>(key)) << '"' << key << '"';
  }
  EXPECT_TRUE(db.FindNode<future::Order>("acc|a1"));
  EXPECT_FALSE(db.FindNode<security::Order>("acc|a1"));  // maps are per type
}

TEST(NodeDb, PutWithoutRecordIsRefused) {
  NodeDb db;
  EXPECT_THROW(db.PutNode(std::shared_ptr<future::Order>()), corvlib::Error);
}

TEST(NodeDb, ViewsAreToldInOrderAndSeenIsSetLast) {
  NodeDb db;
  std::vector<std::string> calls;
  auto record_seen = [&](const char* who) {
    // Logs whether seen already equals latest when the callback runs. Every entry reads old, so
    // seen is set after all views.
    return [&calls, who](NodePtr<future::Order> n) {
      calls.push_back(std::string(who) + (n->seen.load() == n->latest.load() ? ":seen" : ":old"));
    };
  };
  auto plain1 = db.CreateView<future::Order>(nullptr, nullptr);
  auto cached5 = db.GetOrCreateView<future::Order>(5, nullptr, nullptr);
  auto cached2 = db.GetOrCreateView<future::Order>(2, nullptr, nullptr);
  auto plain2 = db.CreateView<future::Order>(nullptr, nullptr);
  plain1->AddOnChange("x", record_seen("plain1"));
  plain2->AddOnChange("x", record_seen("plain2"));
  cached5->AddOnChange("x", record_seen("cached5"));
  cached2->AddOnChange("x", record_seen("cached2"));
  db.PutNode(Order("acc", "1"));
  // The views were made as plain1, cached5, cached2, plain2. Calls come plain views first in
  // creation order, then cached views by rising id.
  EXPECT_EQ(calls,
            (std::vector<std::string>{"plain1:old", "plain2:old", "cached2:old", "cached5:old"}));
  auto node = db.FindNode<future::Order>("acc|1");
  EXPECT_EQ(node->seen.load(), node->latest.load());
}

TEST(NodeDb, DeadViewOfAnyTypeIsDroppedByTheNextPut) {
  NodeDb db;
  auto keep = db.CreateView<future::Order>(nullptr, nullptr);
  auto dead = db.CreateView<md::Instrument>(nullptr, nullptr);
  auto dead_grouped = db.CreateGroupedView<security::Position>(nullptr, nullptr);
  // The registry lists do not own impls: the impl dies with its view while the list still counts
  // the entry.
  std::weak_ptr<NodeDbViewImpl<md::Instrument>> watch = dead->impl();
  dead.reset();
  dead_grouped.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(db.Replica().plain_views.size(), 2u);
  EXPECT_EQ(db.Replica().grouped_views.size(), 1u);
  // A put of an unrelated type prunes expired entries from both lists.
  db.PutNode(Order("acc", "1"));
  EXPECT_EQ(db.Replica().plain_views.size(), 1u);
  EXPECT_EQ(db.Replica().grouped_views.size(), 0u);
  EXPECT_EQ(keep->nodes().size(), 1u);
}

TEST(NodeDb, CachedIdSharesOneImplAndRefusesAnotherType) {
  NodeDb db;
  db.PutNode(Order("acc", "1"));
  db.PutNode(Order("other", "2"));
  auto mine = [](std::shared_ptr<future::Order> o) { return o->user_id == "acc"; };
  auto a = db.GetOrCreateView<future::Order>(0, mine, nullptr);
  // The same id returns a new view object on the same impl. The filter and key given the second
  // time are ignored, so b holds only acc|1 under its record key.
  auto b = db.GetOrCreateView<future::Order>(
      0, nullptr, [](std::shared_ptr<future::Order> o) { return o->order_id; });
  EXPECT_NE(a, b);
  EXPECT_EQ(a->impl(), b->impl());
  EXPECT_EQ(b->nodes().size(), 1u);  // first filter kept, no refill
  EXPECT_EQ(b->nodes().count("acc|1"), 1u);
  try {
    // Cache slot 0 holds an Order impl, so asking for another type throws.
    db.GetOrCreateView<md::Instrument>(0, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (const std::bad_variant_access& e) {
    EXPECT_STREQ(e.what(), "bad variant access");
  }
  // the cache keeps its impl after every view object is gone
  std::weak_ptr<NodeDbViewImpl<future::Order>> watch = a->impl();
  a.reset();
  b.reset();
  EXPECT_FALSE(watch.expired());
}

TEST(NodeDb, ThrowingFilterLeavesTheNewValueInLatest) {
  NodeDb db;
  auto v = db.CreateView<future::Order>(
      [](std::shared_ptr<future::Order> o) -> bool {
        if (o->status == future::kFinished) throw std::runtime_error("filter");
        return true;
      },
      nullptr);
  auto before = Order("acc", "1");
  auto node = db.PutNode(before);
  auto after = Order("acc", "1", future::kFinished);
  // The filter throws after latest was replaced but before seen was set, so the two differ
  // afterwards.
  EXPECT_THROW(db.PutNode(after), std::runtime_error);
  EXPECT_EQ(node->latest.load(), after);
  EXPECT_EQ(node->seen.load(), before);
}

TEST(NodeDb, RemoveTakesTheNodeOutOfMapAndViews) {
  NodeDb db;
  auto plain = db.CreateView<future::Order>(nullptr, nullptr);
  int told = 0;
  plain->AddOnChange("count", [&](NodePtr<future::Order> n) {
    // The callback runs while the removed node still holds its value.
    ASSERT_TRUE(n->latest.load());
    ++told;
  });
  auto grouped = db.CreateGroupedView<future::Position>(
      nullptr, [](std::shared_ptr<future::Position> p) { return p->instrument_id; });
  auto order = db.PutNode(Order("acc", "1"));
  auto position = db.PutNode(LongPosition("acc", "cu2201", 2, 100));
  EXPECT_EQ(grouped->nodes().at("cu2201")->latest.load()->sides[0].volume_today, 2);
  told = 0;

  EXPECT_EQ(db.RemoveNode<future::Order>("acc|1"), order);
  EXPECT_FALSE(db.FindNode<future::Order>("acc|1"));
  EXPECT_TRUE(plain->nodes().empty());
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(order->latest.load());  // holders keep the last value

  // Removing a grouped member subtracts it, leaving the group at volume 0.
  db.RemoveNode<future::Position>(RecordKey(*position->latest.load()));
  EXPECT_EQ(grouped->nodes().at("cu2201")->latest.load()->sides[0].volume_today, 0);
  // A second removal of the same key returns null.
  EXPECT_FALSE(db.RemoveNode<future::Order>("acc|1"));
}

// What the library's update step does with these hooks: rotate the snapshots
// of every changed node, fill `changing` of the views and run their callbacks.
TEST(NodeDb, UpdateStepWalksChangedSetsAndViewsOfEveryType) {
  NodeDb db;
  auto orders = db.CreateView<future::Order>(nullptr, nullptr);
  auto cached = db.GetOrCreateView<future::Order>(0, nullptr, nullptr);
  auto quotes = db.CreateView<md::Instrument>(nullptr, nullptr);
  std::vector<std::string> ran;
  cached->AddCallback(
      "c", [&](NodePtr<future::Order> n) { ran.push_back(n->current.load()->order_id); });
  auto order = db.PutNode(Order("acc", "1"));
  auto ins = std::make_shared<md::Instrument>();
  ins->symbol = "SHFE.cu2201";
  auto quote = db.PutNode(ins);

  auto& replica = db.Replica();
  size_t rotated = 0;
  // Visits each type's changed set: one order and one instrument, so two rotations. previous takes
  // the old current, and current takes latest.
  replica.ForEachChangedSet([&](auto& set) {
    for (const auto& node : set) {
      node->previous = node->current.exchange(node->latest.load());
      ++rotated;
    }
  });
  // For each type, marks view entries whose node changed, then runs that view's callbacks. The
  // cached view is walked too, which is where ran gets "1".
  replica.ForEachType([&](auto tag) {
    using T = typename decltype(tag)::type;
    const auto& changed = replica.template Changed<T>();
    replica.template ForEachView<T>([&](NodeDbViewImpl<T>& view) {
      view.changing.clear();
      for (const auto& [key, node] : view.nodes) {
        if (changed.count(node)) view.changing[key] = node;
      }
      for (const auto& [key, node] : view.changing) view.RunCallbacks(node);
    });
  });
  // Emptied so the next put starts fresh sets.
  replica.ClearChanged();

  EXPECT_EQ(rotated, 2u);
  EXPECT_EQ(quote->current.load(), ins);
  EXPECT_EQ(orders->impl()->changing.size(), 1u);
  // With no key function, the instrument is filed under its symbol.
  EXPECT_EQ(quotes->impl()->changing.count("SHFE.cu2201"), 1u);
  EXPECT_EQ(ran, std::vector<std::string>{"1"});
  EXPECT_TRUE(replica.Changed<future::Order>().empty());
  EXPECT_EQ(order->current.load()->order_id, "1");
}

TEST(NodeDb, ManyPutsKeepTheLogShortAndReleaseOldValues) {
  NodeDb db;
  std::weak_ptr<future::Order> first_value;
  for (int i = 0; i < 100000; ++i) {
    auto o = Order("acc", std::to_string(i % 10));
    if (i == 0) first_value = o;
    db.PutNode(o);
  }
  // Across 100000 puts, the log never holds more than two entries.
  EXPECT_LE(db.log.size(), 2u);
  EXPECT_TRUE(first_value.expired());  // replaced in its node, dropped by the log
  EXPECT_EQ(db.Replica().Map<future::Order>().size(), 10u);
}

TEST(NodeDb, ReleasingTheLastHolderDestroysNodeAndValue) {
  std::weak_ptr<ContentNode<future::Order>> node_watch;
  std::weak_ptr<future::Order> value_watch;
  NodePtr<future::Order> held;
  {
    NodeDb db;
    auto v = Order("acc", "1");
    value_watch = v;
    held = db.PutNode(std::move(v));
    node_watch = held;
  }
  EXPECT_FALSE(node_watch.expired());  // a Python object may outlive the database
  // Dropping the last outside handle frees both the node and its record.
  held.reset();
  EXPECT_TRUE(node_watch.expired());
  EXPECT_TRUE(value_watch.expired());
}

}  // namespace
}  // namespace corvlib
